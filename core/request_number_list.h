// Reading the numbers and number lists that the user types into the request fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillmar {

// How a request field is read: numbers with ranges, or one entry per token (the tag field).
// In the window a 0 ends a list as a text without a number does; the command line asks
// instance 0 (the class's own attributes) and attribute 0 too, so there a written 0 is a number.
enum class NumberListMode { kNumbers, kNumbersWithZero, kCountOnly };

// Reads an unsigned number the way "%u" (base 10) or "%x" (base 16) does: white space
// skipped, an optional sign (a minus gives the two's complement), for base 16 an optional
// "0x"/"0X", then digits up to the first character that does not belong. Overflow saturates
// at 2^64 - 1. Nothing when no digit was read.
std::optional<std::uint64_t> ScanUnsigned(std::u16string_view text, int base);
// The same, and where the number ends in the text.
std::optional<std::uint64_t> ScanUnsigned(std::u16string_view text, int base, std::size_t* end);

// A number of a request field: hexadecimal after a leading "0x" (lower-case x only),
// decimal otherwise; the low 32 bits. 0 means that no number was found.
std::uint32_t ParseNumber(std::u16string_view text);

// Splits the text at "," and ";" and appends to the list: in number mode each token's
// number or "a-b" range (counting up or down, ends included); in count-only mode a 1 per
// token. A token without a number ends the whole list. At most max_count numbers are
// appended, so an absurd range neither exhausts memory nor takes long; returns false
// when the list was cut there.
bool ParseNumberList(std::u16string_view text, NumberListMode mode, std::vector<std::uint32_t>& list,
                     std::size_t max_count);

// How far a field's text reads as numbers by the rules of ParseNumberList. The reading rule
// stops quietly (a service text such as "0x0E Get Attribute Single" relies on that); this
// says where, so the user can be told.
struct FieldReading {
  enum Kind {
    kWhole,     // every character was read
    kEmpty,     // nothing but blanks and separators
    kNoNumber,  // the first token gives no number: the field gives no entry at all
    kStopped,   // numbers were read, then reading stopped before the end
  };
  Kind kind = kWhole;
  std::u16string_view unread;  // the text from where reading stopped, blanks trimmed
  // The reading stopped at a written 0 ("0", "0x0", "1,0,5"), which ends the list where a 0
  // is no number; not at a text that holds no number at all.
  bool stopped_at_zero = false;
};
FieldReading CheckNumberField(std::u16string_view text, NumberListMode mode = NumberListMode::kNumbers);

// The tokeniser of the request fields: leading separators are skipped; a token that starts
// with a double quotation mark runs to the next unescaped mark and on to the next separator,
// and loses enclosing marks. Takes the token and the separator after it off the front of
// `rest`; false when no token is left. Works on a view, so splitting a long text is linear.
bool TakeFieldToken(std::u16string_view& rest, std::u16string_view separators, std::u16string_view& token);

}  // namespace quillmar
