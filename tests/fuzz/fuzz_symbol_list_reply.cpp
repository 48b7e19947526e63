// Fuzz target: a tag list answer. The input is the instance a page was asked from (four bytes),
// then the answer's data; every entry kept has a printable name and an id that grows from the
// start, and an answer read whole is exactly its entries' bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "bytes/byte_reader.h"
#include "eip/library/wire/symbol_list.h"

using namespace quillmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader reader(std::span<const std::uint8_t>(data, size));
  const std::uint32_t start = reader.u32le();
  if (!reader.ok()) return 0;
  const auto answer = reader.rest();
  const eip::SymbolListPage page = eip::decodeSymbolListReply(answer, start);
  std::uint64_t lowest = start;
  std::size_t bytes = 0;
  for (const eip::SymbolEntry& entry : page.entries) {
    if (entry.instanceId < lowest || entry.name.empty()) std::abort();
    for (const char c : entry.name) {
      if (c < 0x20 || c > 0x7E || c == ';') std::abort();
    }
    lowest = static_cast<std::uint64_t>(entry.instanceId) + 1;
    bytes += 4 + 2 + entry.name.size() + 2 + 2 + 12;
  }
  if (page.stopReason.empty() && bytes != answer.size()) std::abort();
  if (!page.stopReason.empty() && bytes >= answer.size()) std::abort();
  return 0;
}
