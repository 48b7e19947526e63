// Encoding the Symbol Object's list request and decoding its answer, entry by entry, with every length
// checked.
#include "eip/library/wire/symbol_list.h"

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/codes/tag_object_codes.h"
#include "eip/library/wire/tag_path.h"

namespace quillmar::eip {
namespace {

constexpr std::uint16_t kAskedAttributes[] = {cip::kSymbolName, cip::kSymbolType, cip::kSymbolElementSize,
                                              cip::kSymbolDimensions};

bool carriable(std::span<const std::uint8_t> name) {
  for (const std::uint8_t c : name) {
    if (c < 0x20 || c > 0x7E || c == ';') return false;
  }
  return !name.empty();
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeSymbolListRequest(std::string_view program,
                                                                 std::uint32_t startInstance) {
  ByteWriter path;
  if (!program.empty()) {
    // The scope travels as the one symbol "Program:NAME", under the tag name rules.
    if (program.size() > kMaxProgramNameLength || program.find_first_of(".[]") != std::string_view::npos)
      return std::nullopt;
    const auto scope = encodeTagPath("Program:" + std::string(program));
    if (!scope) return std::nullopt;
    path.bytes(*scope);
  }
  path.u8(cip::kLogicalClass8);
  path.u8(static_cast<std::uint8_t>(cip::kSymbolClass));
  if (startInstance <= 0xFFFF) {
    path.u8(cip::kLogicalInstance16);
    path.u8(0);
    path.u16le(static_cast<std::uint16_t>(startInstance));
  } else {
    path.u8(cip::kLogicalInstance32);
    path.u8(0);
    path.u32le(startInstance);
  }
  std::vector<std::uint8_t> bytes = path.take();
  if (bytes.size() / 2 > 0xFF) return std::nullopt;
  ByteWriter request;
  request.u8(cip::kGetInstanceAttributeList);
  request.u8(static_cast<std::uint8_t>(bytes.size() / 2));
  request.bytes(bytes);
  request.u16le(static_cast<std::uint16_t>(std::size(kAskedAttributes)));
  for (const std::uint16_t attribute : kAskedAttributes) request.u16le(attribute);
  return request.take();
}

SymbolListPage decodeSymbolListReply(std::span<const std::uint8_t> data, std::uint32_t startInstance) {
  SymbolListPage page;
  ByteReader reader(data);
  std::uint64_t lowest = startInstance;
  while (!reader.atEnd()) {
    const std::size_t at = reader.position();
    SymbolEntry entry;
    entry.instanceId = reader.u32le();
    const std::uint16_t length = reader.u16le();
    const auto name = reader.bytes(length);
    entry.typeWord = reader.u16le();
    entry.elementSize = reader.u16le();
    for (std::uint32_t& dimension : entry.dimensions) dimension = reader.u32le();
    if (!reader.ok()) {
      page.stopReason = "entry at byte " + std::to_string(at) + " cut short (" +
                        std::to_string(data.size() - at) + " bytes left, name length " +
                        std::to_string(length) + ")";
      return page;
    }
    if (entry.instanceId < lowest) {
      page.stopReason = "instance id " + std::to_string(entry.instanceId) +
                        " does not grow (expected at least " + std::to_string(lowest) + ")";
      return page;
    }
    if (!carriable(name)) {
      page.stopReason = "instance " + std::to_string(entry.instanceId) + " has an empty or unprintable name";
      return page;
    }
    entry.name.assign(name.begin(), name.end());
    lowest = static_cast<std::uint64_t>(entry.instanceId) + 1;
    page.entries.push_back(std::move(entry));
  }
  return page;
}

}  // namespace quillmar::eip
