// The simulated controller's tag services: Read/Write Tag and their fragmented forms on a tag table.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "eip/library/wire/message_router_request.h"
#include "eip/library/wire/message_router_response.h"
#include "tools/simulator/simulator_config.h"

namespace quillmar::simulator {

using TagTable = std::map<std::string, TagDefinition>;

// A tag path's symbols joined by "." (an element in the middle as "[i,j]"), and the indexes of
// the element segments after the last symbol.
struct TagAddress {
  std::string name;
  std::vector<std::uint32_t> indexes;
};
// nullopt when the path holds anything but symbols and element segments, or starts with no symbol.
std::optional<TagAddress> parseTagPath(std::span<const std::uint8_t> bytes);

// Whether the request addresses a tag (its path starts with a symbolic segment).
bool isTagRequest(const eip::MessageRouterRequest& request);

// Carries out Read Tag (0x4C), Write Tag (0x4D), Read Tag Fragmented (0x52) and Write Tag
// Fragmented (0x53). The path's symbols, joined by "." (with "[i,j]" for an element in the
// middle), name a tag of the table; element segments at the end select the first element
// of an array. A read whose data passes maxReplyData answers "Partial transfer" (0x06) with
// the whole elements that fit; the fragmented read goes on from its byte offset.
eip::MessageRouterResponse serveTagRequest(TagTable& tags, const eip::MessageRouterRequest& request,
                                           std::size_t maxReplyData);
// The same on one tag whose path has been resolved: `indexes` select its first element.
eip::MessageRouterResponse serveTagBytes(TagDefinition& tag, const std::vector<std::uint32_t>& indexes,
                                         const eip::MessageRouterRequest& request, std::size_t maxReplyData);

}  // namespace quillmar::simulator
