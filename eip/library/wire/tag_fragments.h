// Read Tag Fragmented and Write Tag Fragmented: a tag's data carried in pieces at byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quillmar::eip {

// Service codes at the tag (the same numbers mean other services at other objects).
inline constexpr std::uint8_t kReadTagFragmented = 0x52;
inline constexpr std::uint8_t kWriteTagFragmented = 0x53;

// The type of a tag answer: an elementary type code (two bytes), or the structure marker
// 0xA0 0x02 followed by the structure's 16-bit handle (four bytes).
inline constexpr std::uint8_t kStructureTypeMarker = 0xA0;
inline constexpr std::uint8_t kStructureTypeMarkerLength = 0x02;

// Read Tag Fragmented: the tag path, the element count (16 bits) and the byte offset (32
// bits) where this piece of the answer begins. nullopt for a name that cannot be a tag.
std::optional<std::vector<std::uint8_t>> buildReadTagFragmentedRequest(std::string_view tagName,
                                                                       std::uint16_t elementCount,
                                                                       std::uint32_t byteOffset);

// Write Tag Fragmented: the tag path, the type (two or four bytes, as read), the element
// count of the whole write, the byte offset of this piece and the piece's bytes.
std::optional<std::vector<std::uint8_t>> buildWriteTagFragmentedRequest(std::string_view tagName,
                                                                        std::span<const std::uint8_t> type,
                                                                        std::uint16_t elementCount,
                                                                        std::uint32_t byteOffset,
                                                                        std::span<const std::uint8_t> piece);

// A tag answer or write's data split at its type: the type bytes and the values after them.
struct TagData {
  std::span<const std::uint8_t> type;
  std::span<const std::uint8_t> values;
};

// nullopt when the bytes are too short for their type (fewer than 2, or a structure marker
// without its handle).
std::optional<TagData> splitTagData(std::span<const std::uint8_t> bytes);

// Puts together the pieces of one answer. Each piece must carry the type of the first and
// add at least one byte; the whole stays within `limit` bytes of type and values.
class TagFragmentAssembly {
 public:
  explicit TagFragmentAssembly(std::size_t limit) : limit_(limit) {}

  // false when the piece cannot belong to this answer (another type, no values, past the
  // limit); the answer is then spoiled and must not be used.
  bool add(std::span<const std::uint8_t> piece);
  // The byte offset the next piece starts at: the values received so far.
  std::uint32_t nextOffset() const { return static_cast<std::uint32_t>(whole_.size() - typeSize_); }
  const std::vector<std::uint8_t>& whole() const { return whole_; }

 private:
  std::size_t limit_;
  std::size_t typeSize_ = 0;
  std::vector<std::uint8_t> whole_;
};

}  // namespace quillmar::eip
