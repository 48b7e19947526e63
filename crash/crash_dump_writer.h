// Writes the crash dump's records to a file from inside a fatal-signal handler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crash/crash_dump.h"

namespace quillmar {

// Buffered little-endian writes with system calls only. Failed writes are dropped: a dump
// that ends early still reads back up to its last whole record.
class CrashDumpWriter {
 public:
  explicit CrashDumpWriter(int fd) : fd_(fd) {}
  ~CrashDumpWriter() { Flush(); }
  CrashDumpWriter(const CrashDumpWriter&) = delete;
  CrashDumpWriter& operator=(const CrashDumpWriter&) = delete;

  void Header();
  void Fault(const CrashFault& fault);
  void Registers(const std::uint64_t (&values)[kRegisterCount]);
  void Module(std::uint64_t base, std::uint64_t size, std::uint64_t load_bias, const std::uint8_t* build_id,
              std::uint32_t build_id_size, const char* path);
  void Thread(std::uint32_t id, std::uint64_t stack_base, std::uint64_t stack_end,
              std::uint64_t start_address, const char* name);
  // The bytes are written straight from memory: the kernel reports an unreadable page as an
  // error instead of faulting again.
  void Stack(std::uint64_t address, std::size_t size);
  void Flush();

 private:
  void RecordHeader(CrashRecord type, std::uint32_t size);
  void Bytes(const void* data, std::size_t size);
  void U32(std::uint32_t value);
  void U64(std::uint64_t value);
  void WriteAll(const void* data, std::size_t size);

  int fd_;
  std::size_t size_ = 0;
  std::uint8_t buffer_[4096];
};

}  // namespace quillmar
