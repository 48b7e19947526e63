// Reads a crash dump back: the report process takes registers, stack and modules from it.
#include "crash/crash_dump_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace quillmar {
namespace {

// A cursor that refuses to read past its end; after one failed read every further read fails.
class DumpCursor {
 public:
  explicit DumpCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  std::size_t remaining() const { return ok_ ? bytes_.size() - at_ : 0; }

  std::uint32_t U32() {
    std::uint32_t value = 0;
    if (!Take(4)) return 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | bytes_[at_ - 4 + static_cast<std::size_t>(i)];
    return value;
  }
  std::uint64_t U64() {
    const std::uint64_t low = U32();
    const std::uint64_t high = U32();
    return high << 32 | low;
  }
  std::span<const std::uint8_t> Bytes(std::size_t size) {
    if (!Take(size)) return {};
    return bytes_.subspan(at_ - size, size);
  }
  std::string Text(std::size_t size) {
    const auto bytes = Bytes(size);
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  bool Take(std::size_t size) {
    if (!ok_ || bytes_.size() - at_ < size) {
      ok_ = false;
      return false;
    }
    at_ += size;
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

bool ParseRecord(CrashRecord type, DumpCursor& record, CrashDump& dump) {
  switch (type) {
    case CrashRecord::kFault: {
      CrashFault fault;
      fault.signal = record.U32();
      fault.signal_code = static_cast<std::int32_t>(record.U32());
      fault.code = record.U32();
      fault.thread_id = record.U32();
      fault.instruction_address = record.U64();
      fault.accessed_address = record.U64();
      const std::uint32_t access = record.U32();
      fault.access = access <= 2 ? static_cast<MemoryAccess>(access) : MemoryAccess::kUnknown;
      record.U32();
      fault.uptime_seconds = record.U64();
      if (!record.ok()) return false;
      dump.fault = fault;
      dump.has_fault = true;
      return true;
    }
    case CrashRecord::kRegisters: {
      if (record.remaining() < kRegisterCount * 8) return false;
      dump.registers.resize(kRegisterCount);
      for (auto& value : dump.registers) value = record.U64();
      return record.ok();
    }
    case CrashRecord::kStack: {
      dump.stack_address = record.U64();
      const auto bytes = record.Bytes(record.remaining());
      dump.stack.assign(bytes.begin(), bytes.end());
      return record.ok();
    }
    case CrashRecord::kModule: {
      CrashModule module;
      module.base = record.U64();
      module.size = record.U64();
      module.load_bias = record.U64();
      const auto build_id = record.Bytes(record.U32());
      module.build_id.assign(build_id.begin(), build_id.end());
      module.path = record.Text(record.U32());
      if (!record.ok()) return false;
      dump.modules.push_back(std::move(module));
      return true;
    }
    case CrashRecord::kThread: {
      CrashThread thread;
      thread.id = record.U32();
      record.U32();
      thread.stack_base = record.U64();
      thread.stack_end = record.U64();
      thread.start_address = record.U64();
      thread.name = record.Text(record.U32());
      if (!record.ok()) return false;
      dump.threads.push_back(std::move(thread));
      return true;
    }
  }
  return true;  // a record of a later version
}

}  // namespace

int CrashDumpReader::Parse(std::span<const std::uint8_t> bytes, CrashDump& dump) {
  dump = CrashDump{};
  DumpCursor file(bytes);
  const auto magic = file.Bytes(sizeof(kCrashDumpMagic));
  if (!file.ok() || std::memcmp(magic.data(), kCrashDumpMagic, sizeof(kCrashDumpMagic)) != 0) return 0;
  if (file.U32() != kCrashDumpVersion) return 0;
  file.U32();
  if (!file.ok()) return 0;
  while (file.remaining() > 0) {
    const auto type = static_cast<CrashRecord>(file.U32());
    const std::uint32_t size = file.U32();
    const auto payload = file.Bytes(size);
    if (!file.ok()) break;  // the dump ended inside this record
    DumpCursor record(payload);
    if (!ParseRecord(type, record, dump)) break;
  }
  return 1;
}

int CrashDumpReader::Read(const std::string& path, CrashDump& dump) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return 0;
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
  return Parse(bytes, dump);
}

}  // namespace quillmar
