// What the tag browser shows of a controller: its scopes' entries, structures' members, the filter and the
// chosen names.
#include "core/tag_browser_listing.h"

#include <algorithm>
#include <cctype>

namespace quillmar {

TagBrowserListing ListTagsForBrowser(DeviceOperations& device, std::uint32_t timeout_seconds,
                                     StructureCatalog& catalog, const std::atomic<bool>& stop,
                                     const std::function<void(std::size_t)>& progress) {
  TagBrowserListing listing;
  std::vector<std::string> programs;
  std::vector<std::string> scopes{std::string()};
  for (std::size_t i = 0; i < scopes.size() && !stop; ++i) {
    TagScopeListing scope{.program = scopes[i], .entries = {}};
    const ListingEnd end =
        device.ListTagScope(timeout_seconds, scope.program, false, [&](const SymbolRecord& record) {
          if (stop) return false;
          if (scope.program.empty()) {
            if (auto program = ProgramOfEntry(record)) {
              scopes.push_back(*program);
              return true;
            }
          }
          scope.entries.push_back(MakeTagListEntry(record, scope.program, catalog));
          if (progress) progress(++listing.entry_count);
          return true;
        });
    const bool nothing = scope.entries.empty() && scopes.size() == 1;
    if (i == 0 && nothing &&
        (end.kind == ListingEnd::Kind::kNotOffered || end.kind == ListingEnd::Kind::kFailed)) {
      listing.no_tag_list = true;
      return listing;
    }
    if (end.kind != ListingEnd::Kind::kComplete && listing.stop_reason.empty())
      listing.stop_reason = end.reason.empty() ? "the list broke off" : end.reason;
    listing.scopes.push_back(std::move(scope));
  }
  listing.stopped = stop;
  return listing;
}

std::vector<TagMemberLine> MemberLinesOf(StructureCatalog& catalog, std::uint16_t template_id,
                                         const std::string& prefix) {
  std::vector<TagMemberLine> lines;
  catalog.GetWithNested(template_id);
  const StructureDefinition* definition = catalog.Get(template_id);
  if (!definition) return lines;
  for (const StructureMember& member : definition->members) {
    if (member.hidden) continue;
    TagMemberLine line{
        .name = prefix + "." + member.name, .type = member.type, .dims = {}, .template_id = {}};
    if (member.array_size > 0) line.dims = std::to_string(member.array_size);
    const StructureDefinition* nested = member.template_id ? catalog.Get(*member.template_id) : nullptr;
    if (nested) {
      line.type = nested->name;
      if (!nested->is_string) line.template_id = member.template_id;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

bool TagNameMatches(std::string_view name, std::string_view filter) {
  if (filter.empty()) return true;
  const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  const auto found = std::search(name.begin(), name.end(), filter.begin(), filter.end(),
                                 [&](char a, char b) { return lower(a) == lower(b); });
  return found != name.end();
}

std::string TagFieldText(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ",";
    text += name;
  }
  return text;
}

}  // namespace quillmar
