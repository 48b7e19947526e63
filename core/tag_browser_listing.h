// What the tag browser shows of a controller: its scopes' entries, structures' members, the filter and the
// chosen names.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/structure_catalog.h"
#include "core/tag_list.h"
#include "eip/device_operations.h"

namespace quillmar {

struct TagScopeListing {
  std::string program;  // empty: the controller's own tags
  std::vector<TagListEntry> entries;
};

struct TagBrowserListing {
  std::vector<TagScopeListing> scopes;  // the controller's first, then each program's
  // The device gave no tag list at all: an adapter rather than a controller.
  bool no_tag_list = false;
  bool stopped = false;     // the user stopped it; what was read stands
  std::string stop_reason;  // a scope's list broke off (the entries before it stand)
  std::size_t entry_count = 0;
};

// One line under a structured entry: a member with its full name, type and dimensions.
struct TagMemberLine {
  std::string name;  // "Pump1.Speed"
  std::string type;
  std::string dims;
  std::optional<std::uint16_t> template_id;  // a structure member: it opens in turn
};

// Lists the controller's scope and then each program's through `device`, structure names
// from `catalog`; `progress` hears the number of entries so far, and `stop` ends the walk at
// its next entry.
TagBrowserListing ListTagsForBrowser(DeviceOperations& device, std::uint32_t timeout_seconds,
                                     StructureCatalog& catalog, const std::atomic<bool>& stop,
                                     const std::function<void(std::size_t)>& progress);

// The visible members of the structure `template_id` under the entry named `prefix`.
std::vector<TagMemberLine> MemberLinesOf(StructureCatalog& catalog, std::uint16_t template_id,
                                         const std::string& prefix);

// Whether `name` holds `filter` regardless of case (an empty filter takes every name).
bool TagNameMatches(std::string_view name, std::string_view filter);

// The tag field's text for the chosen names: "A,B,C".
std::string TagFieldText(const std::vector<std::string>& names);

}  // namespace quillmar
