// Writes the problem report's text file from inside a fatal-signal handler.
#include "crash/crash_text_report.h"

#include <sys/stat.h>

#include <cstring>

#include "crash/crash_stack_line.h"
#include "crash/fault_names.h"
#include "crash/signal_safe_text.h"
#include "crash/uptime_text.h"

namespace quillmar {
namespace {

const char* FileName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void WriteFault(SignalSafeText& text, const CrashFault& fault) {
  text.CString(FaultName(fault.code)).Text(" [0x").Hex(fault.code, 8).Text("] at 0x");
  text.Hex(fault.instruction_address, 8).Text(" in Thread ").Decimal(fault.thread_id).Text(".\r\n");
  if (fault.code == kFaultAccessViolation && fault.access != MemoryAccess::kUnknown) {
    text.Text(fault.access == MemoryAccess::kWrite ? "Write to" : "Read from");
    text.Text(" location 0x").Hex(fault.accessed_address, 8).Text(".\r\n");
  }
}

void WriteRegisters(SignalSafeText& text, const std::uint64_t* r) {
  auto wide = [&](const char* name, int index) { text.CString(name).Text("=0x").Hex(r[index], 16); };
  auto narrow = [&](const char* name, int index, int digits) {
    text.CString(name).Text("=0x").Hex(r[index], digits);
  };
  text.Text("\r\n");
  wide("RAX", kRegRax), text.Text(", "), narrow("CS", kRegCs, 4), text.Text(", "), wide("RIP", kRegRip);
  text.Text(", "), narrow("Flags", kRegFlags, 8), text.Text("\r\n");
  wide("RBX", kRegRbx), text.Text(", "), narrow("SS", kRegSs, 4), text.Text(", "), wide("RSP", kRegRsp);
  text.Text(", "), wide("RBP", kRegRbp), text.Text("\r\n");
  wide("RCX", kRegRcx), text.Text(", "), narrow("DS", kRegDs, 4), text.Text(", "), wide("RSI", kRegRsi);
  text.Text(", "), narrow("FS", kRegFs, 4), text.Text("\r\n");
  wide("RDX", kRegRdx), text.Text(", "), narrow("ES", kRegEs, 4), text.Text(", "), wide("RDI", kRegRdi);
  text.Text(", "), narrow("GS", kRegGs, 4), text.Text("\r\n");
  // The eight registers x86-64 added, in the same shape.
  wide("R8", kRegR8), text.Text(", "), wide("R9", kRegR9), text.Text(", "), wide("R10", kRegR10);
  text.Text(", "), wide("R11", kRegR11), text.Text("\r\n");
  wide("R12", kRegR12), text.Text(", "), wide("R13", kRegR13), text.Text(", "), wide("R14", kRegR14);
  text.Text(", "), wide("R15", kRegR15), text.Text("\r\n");
}

void WriteFaultFrame(SignalSafeText& text, const CrashFacts& facts) {
  CrashStackFrame frame;
  frame.address = facts.fault.instruction_address;
  if (facts.modules) {
    if (const auto* module = facts.modules->Find(frame.address)) {
      frame.module_name = FileName(module->path);
      frame.module_offset = frame.address - module->load_bias;
    }
  }
  if (facts.registers) {
    frame.parameters[0] = facts.registers[kRegRdi];
    frame.parameters[1] = facts.registers[kRegRsi];
    frame.parameters[2] = facts.registers[kRegRdx];
    frame.parameters[3] = facts.registers[kRegRcx];
  }
  AppendStackLine(text, frame);
}

void WriteModules(SignalSafeText& text, const CrashFacts& facts) {
  text.Text("\r\nModuleList:\r\n");
  text.Text("    Size TimeStamp                      ImageBase          BuildId\r\n");
  if (!facts.modules) return;
  for (std::size_t i = 0; i < facts.modules->size(); ++i) {
    const auto& module = (*facts.modules)[i];
    struct stat status {};
    const bool known = ::stat(module.path, &status) == 0;
    const bool own = facts.executable_path && std::strcmp(module.path, facts.executable_path) == 0;
    text.Decimal(module.end - module.base, 8)
        .Text(" 0x")
        .Hex(known ? static_cast<std::uint32_t>(status.st_mtime) : 0, 8);
    text.Text(" ").Fixed(own && facts.executable_date ? facts.executable_date : "", 10);
    text.Text(" ").Fixed(own && facts.executable_time ? facts.executable_time : "", 8);
    text.Text(" 0x").Hex(module.base, 16).Text(" ");
    for (std::uint32_t b = 0; b < module.build_id_size; ++b) text.Hex(module.build_id[b], 2);
    text.Spaces(module.build_id_size < 20 ? static_cast<int>(2 * (20 - module.build_id_size)) : 0);
    text.Text(" - ").CString(module.path).Text("\r\n");
  }
}

void WriteThreads(SignalSafeText& text, const CrashFacts& facts) {
  text.Text("\r\nThreadList:\r\n");
  text.Text("Id         StackBase          StackEnd           StartAddress\r\n");
  if (!facts.threads) return;
  for (std::size_t i = 0; i < facts.threads->size(); ++i) {
    const auto& thread = (*facts.threads)[i];
    std::uint64_t base = 0, end = 0;
    CrashTextReport::ThreadStack(facts, thread.id, base, end);
    text.Decimal(thread.id, -8).Text("   0x").Hex(base, 16).Text(" 0x").Hex(end, 16);
    // Linux does not tell where another thread started, so that column and its symbol stay empty.
    text.Text(" 0x").Hex(0, 16).Text("  ").CString(thread.name).Text("\r\n");
  }
}

}  // namespace

void CrashTextReport::ThreadStack(const CrashFacts& facts, std::uint32_t id, std::uint64_t& base,
                                  std::uint64_t& end) {
  base = end = 0;
  if (id == facts.fault.thread_id) {
    base = facts.stack_high;
    end = facts.stack_low;
  } else if (id == facts.process_id) {
    base = facts.main_stack_high;
    end = facts.main_stack_low;
  }
}

void CrashTextReport::Write(int fd, const CrashFacts& facts) {
  SignalSafeText text(fd);
  WriteFault(text, facts.fault);
  if (facts.registers) WriteRegisters(text, facts.registers);
  text.CString(facts.system_text);
  text.Text("\r\nProcess Uptime: ");
  AppendUptime(text, facts.fault.uptime_seconds);
  text.Text("\r\n");
  text.Text("\r\nStack:\r\n");
  WriteFaultFrame(text, facts);
  WriteModules(text, facts);
  WriteThreads(text, facts);
  text.Flush();
}

}  // namespace quillmar
