// A controller's tag list and structure templates, read page by page along the device's route.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "eip/library/access/routed_request.h"
#include "eip/library/wire/message_router_response.h"

namespace quillmar::eip {

// What a listing call gives: the text, or the device's refusal of the very first request (a
// device without a Symbol or Template object answers so), or nullopt text for a capacity
// too small to say anything.
struct BrowseAnswer {
  std::optional<std::string> text;
  std::optional<MessageRouterResponse> refusal;
  bool tooLong = false;  // a template whose text does not fit the capacity
};

class TagBrowsing {
 public:
  // Room kept for the last line of a tag list (a stop reason is cut to fit it).
  static constexpr std::size_t kTailRoom = 256;
  // Requests one call sends at most, so that a list of system entries only, which adds no
  // line, still ends the call in bounded time.
  static constexpr std::size_t kMaxRequestsPerCall = 4096;
  // A definition larger than this is refused before any of it is read (a structure of
  // 65 535 members of 8 bytes and 8-byte names is below it).
  static constexpr std::uint32_t kMaxDefinitionBytes = 1u << 20;

  // Lines "tag;INSTANCE;NAME;TYPE;ELEMENT_SIZE;D1,D2,D3" (TYPE the type word as 0xHHHH) from
  // startInstance on, in the controller's order, while they fit `capacity` bytes; then one
  // last line: "tags.more;N" (call again from instance N), "tags.complete", or
  // "tags.stopped;REASON" (a malformed or refused later page, a lost connection: the lines
  // before it are kept). System entries (the type's system bit, names beginning "__") are
  // left out unless includeSystem.
  static BrowseAnswer listTags(const RoutedTarget& target, std::string_view program,
                               std::uint32_t startInstance, bool includeSystem, std::size_t capacity);

  // "template;ID;NAME;HANDLE;MEMBER_COUNT;STRUCTURE_SIZE", then "member;NAME;TYPE;OFFSET;INFO" per
  // member (TYPE and HANDLE as 0xHHHH), then "template.stopped;REASON" when the definition
  // broke off (the members before it are kept).
  static BrowseAnswer readTemplate(const RoutedTarget& target, std::uint16_t templateId,
                                   std::size_t capacity);
};

}  // namespace quillmar::eip
