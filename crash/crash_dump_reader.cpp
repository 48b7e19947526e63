// Reads a crash dump back: the report process takes registers, stack and modules from it.
#include "crash/crash_dump_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "bytes/byte_reader.h"

namespace quillmar {
namespace {

// `size` usually comes from the dump itself, so callers check the reader's ok() before they keep
// the text.
std::string Text(ByteReader& reader, std::size_t size) {
  const auto bytes = reader.bytes(size);
  return std::string(bytes.begin(), bytes.end());
}

// Decodes one payload into `dump`. False makes Parse stop there, with the records before it kept.
// Faults, modules and threads are built in a local and stored only when complete.
bool ParseRecord(CrashRecord type, ByteReader& record, CrashDump& dump) {
  switch (type) {
    case CrashRecord::kFault: {
      CrashFault fault;
      fault.signal = record.u32le();
      fault.signal_code = static_cast<std::int32_t>(record.u32le());
      fault.code = record.u32le();
      fault.thread_id = record.u32le();
      fault.instruction_address = record.u64le();
      fault.accessed_address = record.u64le();
      const std::uint32_t access = record.u32le();
      // Only 0 to 2 are values of MemoryAccess; a 7, for example, becomes kUnknown.
      fault.access = access <= 2 ? static_cast<MemoryAccess>(access) : MemoryAccess::kUnknown;
      // The reserved field has to be read past, or the uptime would start four bytes too early.
      record.u32le();
      fault.uptime_seconds = record.u64le();
      if (!record.ok()) return false;
      dump.fault = fault;
      dump.has_fault = true;
      return true;
    }
    case CrashRecord::kRegisters: {
      // 24 registers of 8 bytes need 192 bytes. Checking before the resize keeps the list either
      // empty or full, never partly filled.
      if (record.remaining() < kRegisterCount * 8) return false;
      dump.registers.resize(kRegisterCount);
      for (auto& value : dump.registers) value = record.u64le();
      return record.ok();
    }
    case CrashRecord::kStack: {
      dump.stack_address = record.u64le();
      // The stack has no size field of its own: whatever follows the 8-byte address belongs to it.
      const auto bytes = record.bytes(record.remaining());
      dump.stack.assign(bytes.begin(), bytes.end());
      return record.ok();
    }
    case CrashRecord::kModule: {
      CrashModule module;
      module.base = record.u64le();
      module.size = record.u64le();
      module.load_bias = record.u64le();
      // The inner read takes the length, the outer one that many bytes. With a build id of 20
      // bytes, the path size follows at offset 24 + 4 + 20 = 48.
      const auto build_id = record.bytes(record.u32le());
      module.build_id.assign(build_id.begin(), build_id.end());
      module.path = Text(record, record.u32le());
      if (!record.ok()) return false;
      dump.modules.push_back(std::move(module));
      return true;
    }
    case CrashRecord::kThread: {
      CrashThread thread;
      thread.id = record.u32le();
      record.u32le();
      thread.stack_base = record.u64le();
      thread.stack_end = record.u64le();
      thread.start_address = record.u64le();
      thread.name = Text(record, record.u32le());
      if (!record.ok()) return false;
      dump.threads.push_back(std::move(thread));
      return true;
    }
  }
  return true;  // a record of a later version
}

}  // namespace

int CrashDumpReader::Parse(std::span<const std::uint8_t> bytes, CrashDump& dump) {
  // Clears results of an earlier call, so a refused header leaves an empty dump.
  dump = CrashDump{};
  ByteReader file(bytes);
  const auto magic = file.bytes(sizeof(kCrashDumpMagic));
  // ok() is tested first, so memcmp runs only when all 8 bytes, including the closing zero, were
  // there.
  if (!file.ok() || std::memcmp(magic.data(), kCrashDumpMagic, sizeof(kCrashDumpMagic)) != 0) return 0;
  if (file.u32le() != kCrashDumpVersion) return 0;
  file.u32le();
  if (!file.ok()) return 0;
  while (!file.atEnd()) {
    const auto type = static_cast<CrashRecord>(file.u32le());
    const std::uint32_t size = file.u32le();
    // Each record gets a reader limited to its payload, so a wrong length inside cannot reach into
    // the next record. The file reader has already moved past the payload, so unknown types and
    // surplus bytes are skipped.
    const auto payload = file.bytes(size);
    if (!file.ok()) break;  // the dump ended inside this record
    ByteReader record(payload);
    if (!ParseRecord(type, record, dump)) break;
  }
  return 1;
}

int CrashDumpReader::Read(const std::string& path, CrashDump& dump) {
  std::ifstream file(path, std::ios::binary);
  // Returns before Parse, so `dump` keeps its previous content when the file cannot be opened.
  if (!file) return 0;
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a vector.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
  return Parse(bytes, dump);
}

}  // namespace quillmar
