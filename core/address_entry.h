// One address of the request with its last answer, history, extremes and pending write.
#pragma once

#include <cstdint>

#include "core/address_entry_history.h"
#include "eip/byte_buffer.h"
#include "eip/device_outcome.h"
#include "text/wide_string.h"

namespace quillmar {

// In EPath form service, class, instance and attribute are used; in tag form the tag
// name and element count. The numbers are kept at full width for names and alias keys;
// they are cut to their wire widths only when they reach the device.
struct AddressEntry {
  std::uint32_t service = 0;
  std::uint32_t class_id = 0;
  std::uint32_t instance = 0;
  std::uint32_t attribute = 0;
  WideString tag_name;
  std::uint32_t element_count = 0;

  ByteBuffer response;
  AddressEntryHistory history;
  double maximum = 0.0;
  double minimum = 0.0;
  // The bytes of the last write that reached the device for this entry. The entry keeps
  // them as its record of the write; nothing reads them back, the next read shows the value.
  ByteBuffer write_data;
  // Result of the last read or write: 1 success, 0 failure (also before the first read).
  std::int32_t read_status = 0;
  // Why the last read or write ended as it did (kNoReason before the first).
  DeviceOutcome outcome;
  // The answer was a structure that could not be split into members: not tried again.
  bool structure_kept_whole = false;
};

}  // namespace quillmar
