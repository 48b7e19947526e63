// One line of the problem report's stack section, from what is known of a frame.
#include "crash/crash_stack_line.h"

namespace quillmar {

void AppendStackLine(SignalSafeText& text, const CrashStackFrame& frame) {
  if (frame.module_name) text.CString(frame.module_name).Text(":");
  if (frame.symbol) {
    text.CString(frame.symbol);
    if (frame.symbol_offset != 0) text.Text(" - Offset: 0x").Hex(frame.symbol_offset, 1);
  } else if (frame.module_name) {
    text.CString(frame.module_name).Text("@0x").Hex(frame.module_offset, 1);
  } else {
    text.Text("0x").Hex(frame.address, 8);
  }
  text.Text("(");
  for (int i = 0; i < 4; ++i) text.Text(i == 0 ? "0x" : ",0x").Hex(frame.parameters[i], 1);
  text.Text(")");
  if (frame.line != 0 && frame.file)
    text.Text(" - Line ").Decimal(frame.line).Text(" in ").CString(frame.file);
  text.Text("\r\n");
}

}  // namespace quillmar
