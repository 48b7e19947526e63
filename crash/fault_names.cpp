// Names and codes of the faults a problem report describes, and how a fatal signal maps to them.
#include "crash/fault_names.h"

#include <csignal>

namespace quillmar {
namespace {

struct FaultNameRow {
  std::uint32_t code;
  const char* name;
};

// Used inside the fatal-signal handler: a constant table, nothing to initialise.
constexpr FaultNameRow kFaultNames[] = {
    {0x40010005, "Control-C"},
    {0x40010008, "Control-Break"},
    {0x80000002, "Datatype Misalignment"},
    {0x80000003, "Breakpoint"},
    {0xC0000005, "Access Violation"},
    {0xC0000006, "In Page Error"},
    {0xC0000017, "No Memory"},
    {0xC000001D, "Illegal Instruction"},
    {0xC0000025, "Noncontinuable Exception"},
    {0xC0000026, "Invalid Disposition"},
    {0xC000008C, "Array Bounds Exceeded"},
    {0xC000008D, "Float Denormal Operand"},
    {0xC000008E, "Float Divide by Zero"},
    {0xC000008F, "Float Inexact Result"},
    {0xC0000090, "Float Invalid Operation"},
    {0xC0000091, "Float Overflow"},
    {0xC0000092, "Float Stack Check"},
    {0xC0000093, "Float Underflow"},
    {0xC0000094, "Integer Divide by Zero"},
    {0xC0000095, "Integer Overflow"},
    {0xC0000096, "Privileged Instruction"},
    {0xC00000FD, "Stack Overflow"},
    {0xC0000142, "DLL Initialization Failed"},
    {0xE06D7363, "Microsoft C++ Exception"},
};

struct SignalCodeRow {
  int signal;
  int signal_code;  // 0: any code of that signal
  std::uint32_t code;
};

// First match wins, so a signal's catch-all row comes after its specific ones.
constexpr SignalCodeRow kSignalCodes[] = {
    {SIGSEGV, 0, 0xC0000005},         {SIGBUS, BUS_ADRALN, 0x80000002},
    {SIGBUS, 0, 0xC0000006},  // a mapped file that shrank: the page cannot be brought in
    {SIGILL, ILL_PRVOPC, 0xC0000096}, {SIGILL, ILL_PRVREG, 0xC0000096},
    {SIGILL, 0, 0xC000001D},          {SIGFPE, FPE_INTDIV, 0xC0000094},
    {SIGFPE, FPE_INTOVF, 0xC0000095}, {SIGFPE, FPE_FLTDIV, 0xC000008E},
    {SIGFPE, FPE_FLTOVF, 0xC0000091}, {SIGFPE, FPE_FLTUND, 0xC0000093},
    {SIGFPE, FPE_FLTRES, 0xC000008F}, {SIGFPE, FPE_FLTINV, 0xC0000090},
    {SIGFPE, FPE_FLTSUB, 0xC000008C}, {SIGTRAP, 0, 0x80000003},
};

}  // namespace

const char* FaultName(std::uint32_t code) {
  for (const auto& row : kFaultNames) {
    if (row.code == code) return row.name;
  }
  return "Exception";
}

std::uint32_t FaultCodeOf(int signal, int signal_code, bool terminating) {
  if (terminating && signal == SIGABRT) return kFaultTerminate;
  // A signal sent by a process (kill, raise, abort) says nothing about a faulting instruction.
  if (signal_code <= 0) return kFaultSignalBase + static_cast<std::uint32_t>(signal);
  for (const auto& row : kSignalCodes) {
    if (row.signal == signal && (row.signal_code == 0 || row.signal_code == signal_code)) return row.code;
  }
  return kFaultSignalBase + static_cast<std::uint32_t>(signal);
}

}  // namespace quillmar
