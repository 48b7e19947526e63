// A write as the user made it: what it writes and where, fixed when the cell edit is committed.
#pragma once

#include <cstdint>

#include "eip/byte_buffer.h"
#include "text/wide_string.h"

namespace quillmar {

// The worker sends exactly this, or nothing: it never looks the bytes or the address up
// again in the entry list, which a read may have rebuilt meanwhile.
struct PendingWrite {
  std::uint32_t row = 0;
  // The entry list the row belongs to; a write for another list is dropped.
  std::uint64_t list_generation = 0;
  bool epath_form = true;
  std::uint32_t class_id = 0;
  std::uint32_t instance = 0;
  std::uint32_t attribute = 0;
  WideString tag_name;
  ByteBuffer data;
};

// What became of a write command; carried by the write-done message.
enum class WriteOutcome : int {
  kWritten = 0,
  kFailed = 1,
  // The entry list was rebuilt after the edit (the request changed): nothing was sent.
  kListChanged = 2,
  // The selected device is no longer in the device list: nothing was sent.
  kNoDevice = 3,
};

}  // namespace quillmar
