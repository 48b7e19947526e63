// Puts the walked stack into a written text report, in place of the handler's one-line stack.
#pragma once

#include <string>
#include <vector>

#include "crash/crash_stack_walker.h"

namespace quillmar {

class CrashStackSection {
 public:
  // The section's lines, CR LF ended.
  static std::string Format(const std::vector<WalkedFrame>& frames);
  // Replaces the lines between "Stack:" and "ModuleList:" of `report`; unchanged when either
  // heading is missing.
  static std::string Replace(const std::string& report, const std::string& lines);
  // Reads the dump, walks its stack and rewrites the text report's stack section. 1 when the
  // report was rewritten.
  static int Complete(const std::string& dump_path, const std::string& text_path);
};

}  // namespace quillmar
