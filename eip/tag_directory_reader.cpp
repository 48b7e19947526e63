// Walking a controller's tag lists call by call and reading its templates, with the library's text parsed.
#include "eip/tag_directory_reader.h"

#include <charconv>

#include "eip/access_library.h"

namespace quillmar {
namespace {

template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
  if (base == 16) {
    if (!text.starts_with("0x")) return false;
    text.remove_prefix(2);
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> Fields(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const auto end = line.find(separator, start);
    fields.push_back(
        line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

// Calls `line` for each line of the text; stops when it returns false.
template <typename Visit>
void EachLine(std::string_view text, Visit line) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (!line(text.substr(0, end))) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::optional<SymbolRecord> ParseSymbolLine(std::string_view line) {
  const auto fields = Fields(line, ';');
  if (fields.size() != 6 || fields[0] != "tag" || fields[2].empty()) return std::nullopt;
  SymbolRecord record;
  record.name = std::string(fields[2]);
  const auto dimensions = Fields(fields[5], ',');
  if (!ParseNumber(fields[1], record.instance) || !ParseNumber(fields[3], record.type_word, 16) ||
      !ParseNumber(fields[4], record.element_size) || dimensions.size() != 3)
    return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!ParseNumber(dimensions[i], record.dimensions[i])) return std::nullopt;
  }
  return record;
}

std::optional<TemplateRecord> ParseTemplateText(std::string_view text) {
  std::optional<TemplateRecord> record;
  bool broken = false;
  EachLine(text, [&](std::string_view line) {
    const auto fields = Fields(line, ';');
    if (!record) {
      TemplateRecord head;
      if (fields.size() != 6 || fields[0] != "template" || !ParseNumber(fields[1], head.id) ||
          !ParseNumber(fields[3], head.handle, 16) || !ParseNumber(fields[4], head.member_count) ||
          !ParseNumber(fields[5], head.structure_size)) {
        broken = true;
        return false;
      }
      head.name = std::string(fields[2]);
      record = std::move(head);
      return true;
    }
    if (fields.size() >= 2 && fields[0] == "template.stopped") {
      record->stop_reason = std::string(line.substr(fields[0].size() + 1));
      return false;
    }
    TemplateMemberRecord member;
    if (fields.size() != 5 || fields[0] != "member" || !ParseNumber(fields[2], member.type_word, 16) ||
        !ParseNumber(fields[3], member.offset) || !ParseNumber(fields[4], member.info)) {
      record->stop_reason = "unreadable member line";
      return false;
    }
    member.name = std::string(fields[1]);
    record->members.push_back(std::move(member));
    return true;
  });
  if (broken) return std::nullopt;
  return record;
}

ListingEnd TagDirectoryReader::ListScope(std::string_view program, bool include_system,
                                         const std::function<bool(const SymbolRecord&)>& visit) {
  ListingEnd end;
  if (!library_.OffersTagLists()) {
    end.kind = ListingEnd::Kind::kNotOffered;
    return end;
  }
  std::uint32_t start = 0;
  std::string text;
  while (true) {
    if (!library_.ListTags(device_, timeout_seconds_, program, start, include_system, text)) {
      end.kind = ListingEnd::Kind::kFailed;
      return end;
    }
    std::optional<std::uint32_t> more;
    bool finished = false;
    bool stopped_by_visitor = false;
    EachLine(text, [&](std::string_view line) {
      if (line == "tags.complete") {
        finished = true;
        return false;
      }
      if (line.starts_with("tags.stopped;")) {
        end.kind = ListingEnd::Kind::kStopped;
        end.reason = std::string(line.substr(13));
        finished = true;
        return false;
      }
      if (line.starts_with("tags.more;")) {
        std::uint32_t next = 0;
        if (ParseNumber(line.substr(10), next)) more = next;
        return false;
      }
      const auto record = ParseSymbolLine(line);
      if (!record) {
        end.kind = ListingEnd::Kind::kStopped;
        end.reason = "unreadable line from the library";
        finished = true;
        return false;
      }
      if (end.entries == kMaxEntriesPerScope) {
        end.kind = ListingEnd::Kind::kTooMany;
        finished = true;
        return false;
      }
      ++end.entries;
      if (!visit(*record)) {
        stopped_by_visitor = true;
        return false;
      }
      return true;
    });
    if (finished || stopped_by_visitor) return end;
    if (!more || *more <= start) {
      end.kind = ListingEnd::Kind::kStopped;
      end.reason = "the library's text ended without its last line";
      return end;
    }
    start = *more;
  }
}

std::optional<TemplateRecord> TagDirectoryReader::ReadTemplate(std::uint16_t template_id) {
  std::string text;
  if (!library_.ReadTemplate(device_, timeout_seconds_, template_id, text)) return std::nullopt;
  return ParseTemplateText(text);
}

}  // namespace quillmar
