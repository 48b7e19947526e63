// Writes the crash dump's records to a file from inside a fatal-signal handler.
#include "crash/crash_dump_writer.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillmar {

// One call may take only part of the data, so the loop advances by what was written and goes on. A
// zero result or an error other than EINTR drops the rest without telling the caller.
void CrashDumpWriter::WriteAll(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    // The system call itself, not the C library's wrapper: a memory checker that wraps write()
    // would object to the stack copy, which reads every byte of a live stack on purpose.
    const long written = ::syscall(SYS_write, fd_, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

void CrashDumpWriter::Flush() {
  WriteAll(buffer_, size_);
  // Reset even after a failed write, so Bytes finds room again; a second Flush, such as the
  // destructor's, then writes nothing.
  size_ = 0;
}

void CrashDumpWriter::Bytes(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    if (size_ == sizeof(buffer_)) Flush();
    // With 4090 bytes buffered, a 20-byte value is split: 6 bytes fill the buffer, and the next
    // pass flushes it and stores the other 14.
    const std::size_t part = size < sizeof(buffer_) - size_ ? size : sizeof(buffer_) - size_;
    std::memcpy(buffer_ + size_, bytes, part);
    size_ += part;
    bytes += part;
    size -= part;
  }
}

void CrashDumpWriter::U32(std::uint32_t value) {
  // Shifts fix the byte order whatever the host's: 0x01020304 is stored as 04 03 02 01.
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 24)};
  Bytes(bytes, sizeof(bytes));
}

void CrashDumpWriter::U64(std::uint64_t value) {
  U32(static_cast<std::uint32_t>(value));
  U32(static_cast<std::uint32_t>(value >> 32));
}

// The size counts only what follows these 8 bytes. It goes out before the content, so each
// caller's sum must match the fields it then writes.
void CrashDumpWriter::RecordHeader(CrashRecord type, std::uint32_t size) {
  U32(static_cast<std::uint32_t>(type));
  U32(size);
}

void CrashDumpWriter::Header() {
  Bytes(kCrashDumpMagic, sizeof(kCrashDumpMagic));
  U32(kCrashDumpVersion);
  U32(0);
}

void CrashDumpWriter::Fault(const CrashFault& fault) {
  // Six 32-bit fields, counting the zero, and three 64-bit ones: 24 + 24 = 48.
  RecordHeader(CrashRecord::kFault, 48);
  U32(fault.signal);
  U32(static_cast<std::uint32_t>(fault.signal_code));
  U32(fault.code);
  U32(fault.thread_id);
  U64(fault.instruction_address);
  U64(fault.accessed_address);
  U32(static_cast<std::uint32_t>(fault.access));
  U32(0);
  U64(fault.uptime_seconds);
}

void CrashDumpWriter::Registers(const std::uint64_t (&values)[kRegisterCount]) {
  RecordHeader(CrashRecord::kRegisters, kRegisterCount * 8);
  for (std::uint64_t value : values) U64(value);
}

void CrashDumpWriter::Module(std::uint64_t base, std::uint64_t size, std::uint64_t load_bias,
                             const std::uint8_t* build_id, std::uint32_t build_id_size, const char* path) {
  const std::uint32_t path_size = static_cast<std::uint32_t>(std::strlen(path));
  // Three addresses, then two lengths, each followed by its bytes without a terminator. A 20-byte
  // build ID and a 10-character path give 62.
  RecordHeader(CrashRecord::kModule, 24 + 4 + build_id_size + 4 + path_size);
  U64(base);
  U64(size);
  U64(load_bias);
  U32(build_id_size);
  Bytes(build_id, build_id_size);
  U32(path_size);
  Bytes(path, path_size);
}

void CrashDumpWriter::Thread(std::uint32_t id, std::uint64_t stack_base, std::uint64_t stack_end,
                             std::uint64_t start_address, const char* name) {
  const std::uint32_t name_size = static_cast<std::uint32_t>(std::strlen(name));
  // The name "main" gives 8 + 24 + 4 + 4 = 40.
  RecordHeader(CrashRecord::kThread, 8 + 24 + 4 + name_size);
  U32(id);
  U32(0);
  U64(stack_base);
  U64(stack_end);
  U64(start_address);
  U32(name_size);
  Bytes(name, name_size);
}

void CrashDumpWriter::Stack(std::uint64_t address, std::size_t size) {
  RecordHeader(CrashRecord::kStack, static_cast<std::uint32_t>(8 + size));
  U64(address);
  // WriteAll bypasses the buffer, so the header and address must leave first or they would land
  // after the stack bytes.
  Flush();
  WriteAll(reinterpret_cast<const void*>(address), size);
}

}  // namespace quillmar
