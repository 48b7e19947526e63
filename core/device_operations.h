// The device operations the viewer core uses (defined with the device records) and the sink that takes writes.
#pragma once

#include <cstdint>

#include "eip/device_operations.h"

namespace quillmar {

// Where an encoded write goes: the polling engine queues a write command for the row.
// Returns 1 when the command was queued, 0 when it was dropped.
class WriteSink {
 public:
  virtual ~WriteSink() = default;
  virtual int PostWrite(std::uint32_t row) = 0;
};

}  // namespace quillmar
