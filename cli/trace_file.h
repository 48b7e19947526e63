// The packet trace of a command, written to its pcapng file as the packets come.
#pragma once

#include <fstream>
#include <mutex>
#include <string>

#include "core/pcapng_writer.h"
#include "eip/library/api/ethernetip_api.h"

namespace quillmar::cli {

class TraceFile {
 public:
  explicit TraceFile(const std::string& path);
  bool ok() const { return file_.is_open() && writer_.ok(); }
  // False when the file could not be written completely.
  bool Close();
  // The access library's trace callback; `context` is the TraceFile.
  static void OnRecord(const EtherNetIP_TraceRecord* record, void* context);

 private:
  std::mutex mutex_;
  std::ofstream file_;
  PcapngWriter writer_;
};

}  // namespace quillmar::cli
