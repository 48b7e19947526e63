// Names and codes of the faults a problem report describes, and how a fatal signal maps to them.
#pragma once

#include <cstdint>

namespace quillmar {

// Codes of the report's first line. The numbers are those engineers already know from
// problem reports of the program's other platform, so that reports from both read alike.
inline constexpr std::uint32_t kFaultAccessViolation = 0xC0000005;
inline constexpr std::uint32_t kFaultInPageError = 0xC0000006;
inline constexpr std::uint32_t kFaultIllegalInstruction = 0xC000001D;
inline constexpr std::uint32_t kFaultIntegerDivideByZero = 0xC0000094;
inline constexpr std::uint32_t kFaultDatatypeMisalignment = 0x80000002;
inline constexpr std::uint32_t kFaultBreakpoint = 0x80000003;
inline constexpr std::uint32_t kFaultStackOverflow = 0xC00000FD;
// std::terminate (a C++ exception nobody caught, or a noexcept breach) carries the code and
// name that the other platform gives an unhandled C++ exception.
inline constexpr std::uint32_t kFaultTerminate = 0xE06D7363;
// Faults with no counterpart in the table above are named "Exception". Their codes are ours:
// 0xE0000000 plus the signal number for a signal (SIGABRT gives 0xE0000006), also for any
// fatal signal that another process or the program itself sent rather than a fault.
inline constexpr std::uint32_t kFaultSignalBase = 0xE0000000;

// The name of a fault code; "Exception" for codes without a name of their own.
const char* FaultName(std::uint32_t code);

// The fault code of a fatal signal with its siginfo code; `terminating` marks the SIGABRT
// raised by std::terminate.
std::uint32_t FaultCodeOf(int signal, int signal_code, bool terminating);

}  // namespace quillmar
