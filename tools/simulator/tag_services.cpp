// Tag paths resolved on the simulated tag table, and the reads and writes of their bytes.
#include "tools/simulator/tag_services.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"
#include "eip/library/codes/cip_codes.h"
#include "tools/simulator/router_answer.h"

namespace quillmar::simulator {

using namespace cip;

namespace {

constexpr std::uint8_t kReadTagFragmented = 0x52;
constexpr std::uint8_t kWriteTagFragmented = 0x53;
constexpr std::uint8_t kElement8 = 0x28;
constexpr std::uint8_t kElement16 = 0x29;
constexpr std::uint8_t kElement32 = 0x2A;
constexpr std::uint16_t kExtendedBeyondEnd = 0x2105;
constexpr std::uint16_t kExtendedTypeMismatch = 0x2107;

struct TagAddress {
  std::string name;
  std::vector<std::uint32_t> indexes;  // of the element segments after the last symbol
};

std::optional<TagAddress> parseTagPath(std::span<const std::uint8_t> bytes) {
  ByteReader reader(bytes);
  TagAddress address;
  while (reader.ok() && !reader.atEnd()) {
    const std::uint8_t segment = reader.u8();
    if (segment == kAnsiExtendedSymbol) {
      const std::uint8_t length = reader.u8();
      const auto symbol = reader.bytes(length);
      if (length % 2 != 0) reader.u8();
      if (!address.indexes.empty()) {
        // An element in the middle of the path names a member of that element.
        address.name += "[";
        for (std::size_t i = 0; i < address.indexes.size(); ++i) {
          if (i > 0) address.name += ",";
          address.name += std::to_string(address.indexes[i]);
        }
        address.name += "]";
        address.indexes.clear();
      }
      if (!address.name.empty()) address.name += ".";
      address.name.append(symbol.begin(), symbol.end());
    } else if (segment == kElement8) {
      address.indexes.push_back(reader.u8());
    } else if (segment == kElement16) {
      reader.u8();
      address.indexes.push_back(reader.u16le());
    } else if (segment == kElement32) {
      reader.u8();
      address.indexes.push_back(reader.u32le());
    } else {
      return std::nullopt;
    }
    if (address.name.empty()) return std::nullopt;  // a path begins with its symbol
  }
  if (!reader.ok() || address.name.empty()) return std::nullopt;
  return address;
}

// The first element the indexes select, row by row; nullopt when they do not fit the tag.
std::optional<std::size_t> firstElement(const TagDefinition& tag, const std::vector<std::uint32_t>& indexes) {
  if (indexes.empty()) return 0;
  const std::vector<std::uint32_t> dimensions =
      tag.dimensions.empty() ? std::vector<std::uint32_t>{tag.elementCount} : tag.dimensions;
  if (indexes.size() != dimensions.size()) return std::nullopt;
  std::size_t element = 0;
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    if (indexes[i] >= dimensions[i]) return std::nullopt;
    element = element * dimensions[i] + indexes[i];
  }
  return element;
}

void writeType(ByteWriter& writer, const TagDefinition& tag) {
  if (tag.structureSize != 0) {
    writer.u8(CIP_STRUCTURE_MARKER);
    writer.u8(CIP_STRUCTURE_MARKER_LENGTH);
    writer.u16le(tag.structureHandle);
  } else {
    writer.u16le(static_cast<std::uint16_t>(tag.type));
  }
}

bool readTypeMatches(ByteReader& reader, const TagDefinition& tag) {
  const std::uint16_t first = reader.u16le();
  if (tag.structureSize == 0) return first == static_cast<std::uint16_t>(tag.type);
  const std::uint16_t handle = reader.u16le();
  return first == (CIP_STRUCTURE_MARKER | (CIP_STRUCTURE_MARKER_LENGTH << 8)) &&
         handle == tag.structureHandle;
}

}  // namespace

bool isTagRequest(const eip::MessageRouterRequest& request) {
  return !request.path.empty() && request.path[0] == kAnsiExtendedSymbol;
}

eip::MessageRouterResponse serveTagRequest(TagTable& tags, const eip::MessageRouterRequest& request,
                                           std::size_t maxReplyData) {
  const std::uint8_t service = request.service;
  if (service != kReadTag && service != kWriteTag && service != kReadTagFragmented &&
      service != kWriteTagFragmented) {
    return answer(service, kServiceNotSupported);
  }
  const auto address = parseTagPath(request.path);
  if (!address) return answer(service, kPathSegmentError);
  auto found = tags.find(address->name);
  if (found == tags.end()) return answer(service, kPathDestinationUnknown);
  TagDefinition& tag = found->second;
  const auto first = firstElement(tag, address->indexes);
  if (!first) return answer(service, kPathDestinationUnknown);
  const std::size_t elementSize = tagElementSize(tag);
  const std::size_t start = *first * elementSize;

  ByteReader data(request.data);
  if (service == kReadTag || service == kReadTagFragmented) {
    const std::uint16_t count = data.u16le();
    const std::uint32_t offset = service == kReadTagFragmented ? data.u32le() : 0;
    if (!data.ok()) return answer(service, kNotEnoughData);
    if (count == 0 || *first + count > tag.elementCount)
      return answer(service, kGeneralError, {}, {kExtendedBeyondEnd});
    const std::size_t wanted = count * elementSize;
    if (offset >= wanted) return answer(service, kGeneralError, {}, {kExtendedBeyondEnd});
    ByteWriter reply;
    writeType(reply, tag);
    const std::size_t room = maxReplyData - reply.data().size();
    // Whole elements where an element fits, so that no piece splits one.
    const std::size_t fits = room >= elementSize ? room / elementSize * elementSize : room;
    const std::size_t piece = std::min(wanted - offset, fits);
    reply.bytes(std::span(tag.values).subspan(start + offset, piece));
    return answer(service, offset + piece < wanted ? kPartialTransfer : kSuccess, reply.take());
  }
  if (!readTypeMatches(data, tag)) {
    return answer(
        service, data.ok() ? kGeneralError : kNotEnoughData, {},
        data.ok() ? std::vector<std::uint16_t>{kExtendedTypeMismatch} : std::vector<std::uint16_t>{});
  }
  const std::uint16_t count = data.u16le();
  const std::uint32_t offset = service == kWriteTagFragmented ? data.u32le() : 0;
  if (!data.ok()) return answer(service, kNotEnoughData);
  if (count == 0 || *first + count > tag.elementCount)
    return answer(service, kGeneralError, {}, {kExtendedBeyondEnd});
  const std::size_t wanted = count * elementSize;
  const auto values = data.rest();
  if (service == kWriteTag) {
    if (values.size() < wanted) return answer(service, kNotEnoughData);
    if (values.size() > wanted) return answer(service, kTooMuchData);
  } else if (offset > wanted || values.size() > wanted - offset) {
    return answer(service, kTooMuchData);
  }
  std::copy(values.begin(), values.end(), tag.values.begin() + static_cast<std::ptrdiff_t>(start + offset));
  return answer(service, kSuccess);
}

}  // namespace quillmar::simulator
