// Reads a crash dump back: the report process takes registers, stack and modules from it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "crash/crash_dump.h"

namespace quillmar {

class CrashDumpReader {
 public:
  // 1 when the file has the dump's header; records up to the first damaged one are kept.
  static int Read(const std::string& path, CrashDump& dump);
  static int Parse(std::span<const std::uint8_t> bytes, CrashDump& dump);
};

}  // namespace quillmar
