// Where an edited cell's write goes.
#pragma once

#include <cstdint>

namespace quillmar {

// Where an encoded write goes: the polling engine queues a write command for the row.
// Returns 1 when the command was queued, 0 when it was dropped.
class WriteSink {
 public:
  virtual ~WriteSink() = default;
  virtual int PostWrite(std::uint32_t row) = 0;
};

}  // namespace quillmar
