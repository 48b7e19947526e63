// Writes the problem report's text file from inside a fatal-signal handler.
#pragma once

#include <cstdint>

#include "crash/crash_dump.h"
#include "crash/process_module_list.h"
#include "crash/process_thread_list.h"

namespace quillmar {

// What the handler knows when it writes; pointers may be nullptr when a part is missing.
struct CrashFacts {
  CrashFault fault;
  const std::uint64_t* registers = nullptr;  // kRegisterCount values
  const char* system_text = nullptr;         // processor, system and platform lines
  const ProcessModuleList* modules = nullptr;
  const ProcessThreadList* threads = nullptr;
  const char* executable_path = nullptr;
  const char* executable_date = nullptr;  // the executable's modification date and time,
  const char* executable_time = nullptr;  // formatted ahead (local time is no signal work)
  std::uint32_t process_id = 0;
  std::uint64_t stack_low = 0, stack_high = 0;            // the faulting thread's stack
  std::uint64_t main_stack_low = 0, main_stack_high = 0;  // the main thread's stack
};

class CrashTextReport {
 public:
  // Sections in this order: fault line, accessed location, registers, processors, system,
  // platform, uptime, stack (the fault address only; the report process fills in the walk),
  // module list, thread list. CR LF line ends.
  static void Write(int fd, const CrashFacts& facts);
  // Stack limits of a thread as far as the facts know them.
  static void ThreadStack(const CrashFacts& facts, std::uint32_t id, std::uint64_t& base, std::uint64_t& end);
};

}  // namespace quillmar
