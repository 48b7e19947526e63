// Reading and writing "major.minor" version texts.
#include "update/update_version.h"

#include <cstdint>

namespace quillmar {

namespace {

// Reads a run of decimal digits at `position`; absent without a digit or on overflow.
std::optional<unsigned> ReadNumber(std::u16string_view text, std::size_t& position) {
  // Wider than the result, so that the range test below sees an overflow instead of a wrapped
  // number: 4294967295 passes, 4294967296 is refused at its last digit.
  std::uint64_t value = 0;
  const std::size_t start = position;
  while (position < text.size() && text[position] >= u'0' && text[position] <= u'9') {
    value = value * 10 + static_cast<unsigned>(text[position] - u'0');
    if (value > 0xFFFFFFFFu) return std::nullopt;
    ++position;
  }
  // The position has not moved, so there was no digit: "1." fails here when its minor is read.
  if (position == start) return std::nullopt;
  return static_cast<unsigned>(value);
}

}  // namespace

std::optional<UpdateVersion> UpdateVersion::Parse(std::u16string_view text) {
  std::size_t position = 0;
  while (position < text.size() && (text[position] == u' ' || text[position] == u'\t')) ++position;
  const std::optional<unsigned> major = ReadNumber(text, position);
  // The end of the text is tested before the character is read, so a bare "7" is refused without
  // reading past it.
  if (!major || position >= text.size() || text[position] != u'.') return std::nullopt;
  ++position;
  const std::optional<unsigned> minor = ReadNumber(text, position);
  if (!minor) return std::nullopt;
  return UpdateVersion{*major, *minor};
}

WideString UpdateVersion::Text() const {
  WideString text;
  text.Format(u"%u.%u", major, minor);
  return text;
}

}  // namespace quillmar
