/* Which texts can name a controller tag: the one check shared by the library and the program. */
#ifndef QUILLMAR_TAG_NAME_RULES_H
#define QUILLMAR_TAG_NAME_RULES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * A tag name is one or more symbols joined by "." (members of a structure), each symbol a
 * letter or "_" followed by letters, digits and "_", optionally followed by one element
 * index of one to three numbers in brackets ("Arr[3]", "Grid[1,2]", "Cube[0,1,2]"), each
 * at most 4294967295. The first symbol may be a program scope, "Program:" and a program
 * name ("Program:Main.Level"): the scope and the name after it travel as one symbol. A
 * symbol holds at most 255 bytes, the most its segment's one-byte length can say.
 */
#define CIP_TAG_SYMBOL_LIMIT 255u
#define CIP_TAG_NAME_FITS ((size_t)-1)

static inline int cipTagNameLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

static inline int cipTagNameDigit(char c) {
  return c >= '0' && c <= '9';
}

/* "Program:" at the start of a symbol, in any letter case: the length of the scope word. */
static inline size_t cipTagProgramScope(const char* name, size_t length) {
  static const char kScope[] = "program:";
  size_t i;
  if (length < sizeof kScope - 1) return 0;
  for (i = 0; i < sizeof kScope - 1; ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (c != kScope[i]) return 0;
  }
  return sizeof kScope - 1;
}

/*
 * The byte offset of the first character that cannot stand where it stands in a tag name
 * of length bytes (length itself when the name ends where more must follow: "", "Motor.",
 * "Arr[1,"), or CIP_TAG_NAME_FITS when the whole text names a tag. Every byte before the
 * offset is ASCII, so the offset also counts characters.
 */
static inline size_t cipTagNameFault(const char* name, size_t length) {
  size_t at = 0;
  int first = 1;
  for (;;) {
    size_t start = at;
    if (first) at += cipTagProgramScope(name, length);
    if (at >= length || !cipTagNameLetter(name[at])) return at;
    while (at < length && (cipTagNameLetter(name[at]) || cipTagNameDigit(name[at]))) ++at;
    if (at - start > CIP_TAG_SYMBOL_LIMIT) return start + CIP_TAG_SYMBOL_LIMIT;
    first = 0;
    if (at < length && name[at] == '[') {
      int numbers = 0;
      do {
        uint64_t index = 0;
        size_t digits = 0;
        ++at;
        while (at < length && cipTagNameDigit(name[at])) {
          index = index * 10u + (uint64_t)(name[at] - '0');
          if (index > 0xFFFFFFFFu) return at;
          ++at;
          ++digits;
        }
        if (digits == 0) return at;
        ++numbers;
      } while (at < length && name[at] == ',' && numbers < 3);
      if (at >= length || name[at] != ']') return at;
      ++at;
    }
    if (at == length) return CIP_TAG_NAME_FITS;
    if (name[at] != '.') return at;
    ++at;
  }
}

#ifdef __cplusplus
}
#endif

#endif
