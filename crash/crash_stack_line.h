// One line of the problem report's stack section, from what is known of a frame.
#pragma once

#include <cstdint>

#include "crash/signal_safe_text.h"

namespace quillmar {

// Any of the texts may be nullptr when it is not known. Used by the fault handler, which
// knows only addresses, and by the report process, which knows symbols and source lines.
struct CrashStackFrame {
  std::uint64_t address = 0;
  const char* module_name = nullptr;  // file name of the loaded object
  std::uint64_t module_offset = 0;    // address relative to the object's load address
  const char* symbol = nullptr;       // function name
  std::uint64_t symbol_offset = 0;    // address relative to the function's start
  std::uint64_t parameters[4] = {};   // the argument registers, where known
  unsigned line = 0;                  // 0: no source line
  const char* file = nullptr;
};

// "module:symbol(p1,p2,p3,p4) - Line n in file\r\n" and its shorter forms.
void AppendStackLine(SignalSafeText& text, const CrashStackFrame& frame);

}  // namespace quillmar
