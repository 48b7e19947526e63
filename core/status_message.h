// A message for the status line: a string-table text and the numbers it inserts.
#pragma once

#include <cstdint>

namespace quillmar {

struct StatusMessage {
  // Implicit, so that a plain text id reads as a message without numbers.
  StatusMessage(unsigned id, std::uint32_t first_number = 0, std::uint32_t second_number = 0)
      : text_id(id), first(first_number), second(second_number) {}
  bool operator==(const StatusMessage&) const = default;

  unsigned text_id;
  std::uint32_t first;  // %1 of the text, when it has one
  std::uint32_t second;  // %2
};

}  // namespace quillmar
