// Walks the faulting thread's stack from a crash dump and names each frame with its symbol and
// source line; runs in the report process, never in the crashed one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crash/crash_dump.h"

namespace quillmar {

struct WalkedFrame {
  std::uint64_t address = 0;
  std::string module_name;  // empty: no loaded object holds the address
  std::uint64_t module_offset = 0;
  std::string symbol;  // demangled; empty when unknown
  std::uint64_t symbol_offset = 0;
  std::uint64_t parameters[4] = {};
  unsigned line = 0;
  std::string file;
};

// The dump's registers and stack bytes stand in for the dead process's memory; the unwind
// tables and symbols come from the module files, which are still on disk at the addresses the
// module records give. The walk ends at a zero return address, a failed step, a frame that
// repeats the previous address, or after kMaxFrames.
class CrashStackWalker {
 public:
  static constexpr std::size_t kMaxFrames = 256;
  static std::vector<WalkedFrame> Walk(const CrashDump& dump);
};

}  // namespace quillmar
