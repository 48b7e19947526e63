// Fuzz target: the pieces of a fragmented tag answer and the tag path of a name. The input is a
// limit (two bytes), then pieces of a 16-bit length and their bytes; what is joined never passes
// the limit and always starts with the first piece's type. The whole input, read as a name, is
// encoded as a tag path exactly when the name rules accept it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "bytes/byte_reader.h"
#include "eip/library/api/tag_name_rules.h"
#include "eip/library/wire/tag_fragments.h"
#include "eip/library/wire/tag_path.h"

using namespace quillmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const bool fits = cipTagNameFault(name.data(), name.size()) == CIP_TAG_NAME_FITS;
  const auto path = eip::encodeTagPath(name);
  if (fits != path.has_value()) std::abort();
  if (path && (path->size() % 2 != 0 || path->empty())) std::abort();

  ByteReader reader(std::span<const std::uint8_t>(data, size));
  const std::size_t limit = reader.u16le();
  if (!reader.ok()) return 0;
  eip::TagFragmentAssembly assembly(limit);
  std::size_t typeSize = 0;
  while (reader.remaining() >= 2) {
    const std::uint16_t length = reader.u16le();
    const auto piece = reader.bytes(length);
    if (!reader.ok()) break;
    const std::size_t before = assembly.whole().size();
    if (!assembly.add(piece)) {
      if (assembly.whole().size() != before) std::abort();  // a refused piece changes nothing
      continue;
    }
    const auto split = eip::splitTagData(piece);
    if (!split) std::abort();
    if (before == 0) typeSize = split->type.size();
    if (assembly.whole().size() != before + split->values.size() + (before == 0 ? typeSize : 0)) std::abort();
  }
  if (assembly.whole().size() > limit) std::abort();
  if (!assembly.whole().empty() && assembly.nextOffset() != assembly.whole().size() - typeSize) std::abort();
  return 0;
}
