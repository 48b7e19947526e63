// Building fragmented tag requests and putting the pieces of an answer together.
#include "eip/library/wire/tag_fragments.h"

#include <algorithm>

#include "bytes/byte_writer.h"
#include "eip/library/wire/tag_path.h"

namespace quillmar::eip {

namespace {

std::optional<ByteWriter> startRequest(std::uint8_t service, std::string_view tagName) {
  auto path = encodeTagPath(tagName);
  if (!path || path->size() / 2 > 0xFF) return std::nullopt;
  ByteWriter writer;
  writer.u8(service);
  writer.u8(static_cast<std::uint8_t>(path->size() / 2));
  writer.bytes(*path);
  return writer;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> buildReadTagFragmentedRequest(std::string_view tagName,
                                                                       std::uint16_t elementCount,
                                                                       std::uint32_t byteOffset) {
  auto writer = startRequest(kReadTagFragmented, tagName);
  if (!writer) return std::nullopt;
  writer->u16le(elementCount);
  writer->u32le(byteOffset);
  return writer->take();
}

std::optional<std::vector<std::uint8_t>> buildWriteTagFragmentedRequest(std::string_view tagName,
                                                                        std::span<const std::uint8_t> type,
                                                                        std::uint16_t elementCount,
                                                                        std::uint32_t byteOffset,
                                                                        std::span<const std::uint8_t> piece) {
  auto writer = startRequest(kWriteTagFragmented, tagName);
  if (!writer) return std::nullopt;
  writer->bytes(type);
  writer->u16le(elementCount);
  writer->u32le(byteOffset);
  writer->bytes(piece);
  return writer->take();
}

std::optional<TagData> splitTagData(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2) return std::nullopt;
  std::size_t typeSize = 2;
  if (bytes[0] == kStructureTypeMarker && bytes[1] == kStructureTypeMarkerLength) typeSize = 4;
  if (bytes.size() < typeSize) return std::nullopt;
  return TagData{bytes.first(typeSize), bytes.subspan(typeSize)};
}

bool TagFragmentAssembly::add(std::span<const std::uint8_t> piece) {
  const auto split = splitTagData(piece);
  if (!split || split->values.empty()) return false;
  if (whole_.empty()) {
    // Nothing is kept of a first piece that does not fit.
    if (split->type.size() > limit_ || split->values.size() > limit_ - split->type.size()) return false;
    typeSize_ = split->type.size();
    whole_.assign(split->type.begin(), split->type.end());
  } else if (split->type.size() != typeSize_ ||
             !std::equal(split->type.begin(), split->type.end(), whole_.begin()) ||
             split->values.size() > limit_ - whole_.size()) {
    return false;
  }
  whole_.insert(whole_.end(), split->values.begin(), split->values.end());
  return true;
}

}  // namespace quillmar::eip
