// Where an edited cell's write goes, and where the reason goes when it cannot be written.
#pragma once

#include <cstdint>

#include "core/pending_write.h"
#include "core/status_message.h"

namespace quillmar {

class WriteSink {
 public:
  virtual ~WriteSink() = default;
  // The polling engine queues a write command. 1 when it was queued, 0 when it was dropped.
  virtual int PostWrite(PendingWrite write) = 0;
  // A typed value that is not written: the status line says why.
  virtual void RefuseWrite(const StatusMessage& why) = 0;
};

}  // namespace quillmar
