// Walks the faulting thread's stack from a crash dump and names each frame with its symbol and
// source line; runs in the report process, never in the crashed one.
#include "crash/crash_stack_walker.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "bytes/byte_reader.h"

namespace quillmar {
namespace {

struct WalkState {
  const CrashDump* dump = nullptr;
  bool thread_given = false;
  struct Pc {
    std::uint64_t address;
    bool exact;  // the fault address itself, not a return address
  };
  std::vector<Pc> pcs;
};

pid_t NextThread(Dwfl*, void* arg, void** thread_arg) {
  auto* state = static_cast<WalkState*>(arg);
  if (state->thread_given) return 0;
  state->thread_given = true;
  *thread_arg = arg;
  return static_cast<pid_t>(state->dump->fault.thread_id);
}

// Only the saved stack can be read; the walk stops where it would need more.
bool ReadMemory(Dwfl*, Dwarf_Addr address, Dwarf_Word* result, void* arg) {
  const auto* dump = static_cast<WalkState*>(arg)->dump;
  if (address < dump->stack_address) return false;
  const std::uint64_t offset = address - dump->stack_address;
  if (offset > dump->stack.size() || dump->stack.size() - offset < sizeof(Dwarf_Word)) return false;
  ByteReader word(std::span<const std::uint8_t>(dump->stack).subspan(static_cast<std::size_t>(offset)));
  *result = word.u64le();
  return true;
}

bool SetInitialRegisters(Dwfl_Thread* thread, void* arg) {
  const auto& r = static_cast<WalkState*>(arg)->dump->registers;
  // DWARF numbering of x86-64: rax rdx rcx rbx rsi rdi rbp rsp r8..r15, then the return address.
  const Dwarf_Word values[17] = {r[kRegRax], r[kRegRdx], r[kRegRcx], r[kRegRbx], r[kRegRsi], r[kRegRdi],
                                 r[kRegRbp], r[kRegRsp], r[kRegR8],  r[kRegR9],  r[kRegR10], r[kRegR11],
                                 r[kRegR12], r[kRegR13], r[kRegR14], r[kRegR15], r[kRegRip]};
  return dwfl_thread_state_registers(thread, 0, 17, values);
}

int OnFrame(Dwfl_Frame* frame, void* arg) {
  auto* state = static_cast<WalkState*>(arg);
  Dwarf_Addr pc = 0;
  bool activation = false;
  if (!dwfl_frame_pc(frame, &pc, &activation) || pc == 0) return DWARF_CB_ABORT;
  if (!state->pcs.empty() && state->pcs.back().address == pc) return DWARF_CB_ABORT;
  state->pcs.push_back({pc, activation});
  return state->pcs.size() < CrashStackWalker::kMaxFrames ? DWARF_CB_OK : DWARF_CB_ABORT;
}

std::string Demangled(const char* name) {
  int status = -1;
  std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                    &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

std::string FileName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

void Describe(Dwfl* dwfl, const CrashDump& dump, WalkedFrame& frame, bool exact) {
  // A return address points after the call; the call itself is one byte before.
  const Dwarf_Addr lookup = exact ? frame.address : frame.address - 1;
  for (const auto& module : dump.modules) {
    if (frame.address >= module.base && frame.address < module.base + module.size) {
      frame.module_name = FileName(module.path);
      frame.module_offset = frame.address - module.load_bias;
      break;
    }
  }
  Dwfl_Module* module = dwfl ? dwfl_addrmodule(dwfl, lookup) : nullptr;
  if (!module) return;
  GElf_Off offset = 0;
  GElf_Sym symbol{};
  if (const char* name = dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr)) {
    frame.symbol = Demangled(name);
    frame.symbol_offset = offset + (frame.address - lookup);
  }
  if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup)) {
    int number = 0;
    if (const char* file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr)) {
      frame.file = file;
      frame.line = number > 0 ? static_cast<unsigned>(number) : 0;
    }
  }
}

}  // namespace

std::vector<WalkedFrame> CrashStackWalker::Walk(const CrashDump& dump) {
  std::vector<WalkedFrame> frames;
  if (!dump.has_fault || dump.registers.size() != kRegisterCount) return frames;

  static char* debuginfo_path = nullptr;
  static const Dwfl_Callbacks callbacks = {
      .find_elf = dwfl_build_id_find_elf,
      .find_debuginfo = dwfl_standard_find_debuginfo,
      .section_address = dwfl_offline_section_address,
      .debuginfo_path = &debuginfo_path,
  };
  std::unique_ptr<Dwfl, decltype(&dwfl_end)> dwfl(dwfl_begin(&callbacks), &dwfl_end);
  WalkState state;
  state.dump = &dump;
  if (dwfl) {
    dwfl_report_begin(dwfl.get());
    for (const auto& module : dump.modules) {
      dwfl_report_elf(dwfl.get(), FileName(module.path).c_str(), module.path.c_str(), -1, module.load_bias,
                      false);
    }
    dwfl_report_end(dwfl.get(), nullptr, nullptr);
    static const Dwfl_Thread_Callbacks thread_callbacks = {
        .next_thread = NextThread,
        .get_thread = nullptr,
        .memory_read = ReadMemory,
        .set_initial_registers = SetInitialRegisters,
        .detach = nullptr,
        .thread_detach = nullptr,
    };
    if (dwfl_attach_state(dwfl.get(), nullptr, static_cast<pid_t>(dump.fault.thread_id), &thread_callbacks,
                          &state)) {
      dwfl_getthread_frames(dwfl.get(), static_cast<pid_t>(dump.fault.thread_id), OnFrame, &state);
    }
  }
  // Without unwind information the fault address alone still names the faulting function.
  if (state.pcs.empty()) state.pcs.push_back({dump.registers[kRegRip], true});

  for (std::size_t i = 0; i < state.pcs.size(); ++i) {
    WalkedFrame frame;
    frame.address = state.pcs[i].address;
    if (i == 0) {
      // Only at the fault are the argument registers known.
      frame.parameters[0] = dump.registers[kRegRdi];
      frame.parameters[1] = dump.registers[kRegRsi];
      frame.parameters[2] = dump.registers[kRegRdx];
      frame.parameters[3] = dump.registers[kRegRcx];
    }
    Describe(dwfl.get(), dump, frame, state.pcs[i].exact || i == 0);
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace quillmar
