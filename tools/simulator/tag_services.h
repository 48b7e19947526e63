// The simulated controller's tag services: Read/Write Tag and their fragmented forms on a tag table.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "eip/library/wire/message_router_request.h"
#include "eip/library/wire/message_router_response.h"
#include "tools/simulator/simulator_config.h"

namespace quillmar::simulator {

using TagTable = std::map<std::string, TagDefinition>;

// Whether the request addresses a tag (its path starts with a symbolic segment).
bool isTagRequest(const eip::MessageRouterRequest& request);

// Carries out Read Tag (0x4C), Write Tag (0x4D), Read Tag Fragmented (0x52) and Write Tag
// Fragmented (0x53). The path's symbols, joined by "." (with "[i,j]" for an element in the
// middle), name a tag of the table; element segments at the end select the first element
// of an array. A read whose data passes maxReplyData answers "Partial transfer" (0x06) with
// the whole elements that fit; the fragmented read goes on from its byte offset.
eip::MessageRouterResponse serveTagRequest(TagTable& tags, const eip::MessageRouterRequest& request,
                                           std::size_t maxReplyData);

}  // namespace quillmar::simulator
