// The crash dump: what the fatal-signal handler saves for the report process, and its file layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillmar {

// File layout (all numbers little-endian, no padding between fields):
//
//   header   8 bytes "QMCRASH\0", u32 format version (1), u32 reserved (0)
//   records  until the end of the file, each: u32 type, u32 payload size, payload
//
// Record payloads by type:
//   1 fault      u32 signal, i32 signal code, u32 fault code, u32 thread id,
//                u64 instruction address, u64 accessed address, u32 access (0 read, 1 write,
//                2 unknown), u32 reserved, u64 process uptime in seconds
//   2 registers  u64 values in the order of CrashRegister
//   3 stack      u64 address of the first byte, then the bytes of the faulting thread's stack
//                from its stack pointer upwards
//   4 module     u64 base, u64 size, u64 load bias, u32 build-id size, build-id bytes,
//                u32 path size, path bytes (UTF-8, no terminator)
//   5 thread     u32 id, u32 reserved, u64 stack base, u64 stack end, u64 start address,
//                u32 name size, name bytes
//
// A reader skips records of types it does not know, so later versions may add some.
inline constexpr char kCrashDumpMagic[8] = {'Q', 'M', 'C', 'R', 'A', 'S', 'H', '\0'};
inline constexpr std::uint32_t kCrashDumpVersion = 1;

enum class CrashRecord : std::uint32_t {
  kFault = 1,
  kRegisters = 2,
  kStack = 3,
  kModule = 4,
  kThread = 5,
};

enum CrashRegister : int {
  kRegRax,
  kRegRbx,
  kRegRcx,
  kRegRdx,
  kRegRsi,
  kRegRdi,
  kRegRbp,
  kRegRsp,
  kRegR8,
  kRegR9,
  kRegR10,
  kRegR11,
  kRegR12,
  kRegR13,
  kRegR14,
  kRegR15,
  kRegRip,
  kRegFlags,
  kRegCs,
  kRegSs,
  kRegDs,
  kRegEs,
  kRegFs,
  kRegGs,
  kRegisterCount
};

enum class MemoryAccess : std::uint32_t { kRead = 0, kWrite = 1, kUnknown = 2 };

struct CrashFault {
  std::uint32_t signal = 0;
  std::int32_t signal_code = 0;
  std::uint32_t code = 0;
  std::uint32_t thread_id = 0;
  std::uint64_t instruction_address = 0;
  std::uint64_t accessed_address = 0;
  MemoryAccess access = MemoryAccess::kUnknown;
  std::uint64_t uptime_seconds = 0;
};

struct CrashModule {
  std::uint64_t base = 0;
  std::uint64_t size = 0;
  std::uint64_t load_bias = 0;  // what the module's own addresses are shifted by
  std::vector<std::uint8_t> build_id;
  std::string path;
};

struct CrashThread {
  std::uint32_t id = 0;
  std::uint64_t stack_base = 0;  // highest address; 0 when unknown
  std::uint64_t stack_end = 0;
  std::uint64_t start_address = 0;
  std::string name;
};

struct CrashDump {
  bool has_fault = false;
  CrashFault fault;
  std::vector<std::uint64_t> registers;  // empty, or kRegisterCount values
  std::uint64_t stack_address = 0;
  std::vector<std::uint8_t> stack;
  std::vector<CrashModule> modules;
  std::vector<CrashThread> threads;
};

}  // namespace quillmar
