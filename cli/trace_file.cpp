// The packet trace of a command, written to its pcapng file as the packets come.
#include "cli/trace_file.h"

namespace quillmar::cli {

TraceFile::TraceFile(const std::string& path)
    : file_(path, std::ios::binary | std::ios::trunc), writer_(file_) {}

bool TraceFile::Close() {
  std::lock_guard lock(mutex_);
  file_.close();
  return !file_.fail();
}

void TraceFile::OnRecord(const EtherNetIP_TraceRecord* record, void* context) {
  auto* self = static_cast<TraceFile*>(context);
  if (record == nullptr || self == nullptr) return;
  std::lock_guard lock(self->mutex_);
  self->writer_.Write(TracedPacket::FromRecord(*record));
}

}  // namespace quillmar::cli
