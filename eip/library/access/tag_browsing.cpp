// Reading a controller's tag list and templates page by page: every page checked, what was read kept.
#include "eip/library/access/tag_browsing.h"

#include <algorithm>
#include <cstdio>

#include "eip/library/access/eip_error.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/codes/tag_object_codes.h"
#include "eip/library/wire/symbol_list.h"
#include "eip/library/wire/template_definition.h"

namespace quillmar::eip {
namespace {

std::string hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

std::string statusText(const MessageRouterResponse& response) {
  char text[48];
  std::snprintf(text, sizeof text, "CIP status 0x%02X", response.generalStatus);
  std::string result = text;
  if (!response.additionalStatus.empty()) {
    std::snprintf(text, sizeof text, "/0x%04X", response.additionalStatus.front());
    result += text;
  }
  return result;
}

// A program's entry may carry the system bit too; it is kept, since the programs' own lists
// are found through it.
bool isSystemEntry(const SymbolEntry& entry) {
  if (entry.name.starts_with("Program:")) return false;
  return (entry.typeWord & cip::kSymbolSystemBit) != 0 || entry.name.starts_with("__");
}

std::string entryLine(const SymbolEntry& entry) {
  return "tag;" + std::to_string(entry.instanceId) + ";" + entry.name + ";" + hex4(entry.typeWord) + ";" +
         std::to_string(entry.elementSize) + ";" + std::to_string(entry.dimensions[0]) + "," +
         std::to_string(entry.dimensions[1]) + "," + std::to_string(entry.dimensions[2]) + "\n";
}

std::string stoppedLine(const std::string& prefix, std::string reason) {
  // A reason is ours or the device's numbers; it never carries a line break, and is cut to fit.
  std::replace(reason.begin(), reason.end(), '\n', ' ');
  reason.resize(std::min<std::size_t>(reason.size(), TagBrowsing::kTailRoom - prefix.size() - 2));
  return prefix + ";" + reason + "\n";
}

}  // namespace

BrowseAnswer TagBrowsing::listTags(const RoutedTarget& target, std::string_view program,
                                   std::uint32_t startInstance, bool includeSystem, std::size_t capacity) {
  BrowseAnswer answer;
  if (capacity < kTailRoom) return answer;
  std::string text;
  std::uint64_t next = startInstance;
  for (std::size_t requests = 0;; ++requests) {
    if (next > 0xFFFFFFFFu) {
      answer.text = text + "tags.complete\n";
      return answer;
    }
    if (requests == kMaxRequestsPerCall) {
      answer.text = text + "tags.more;" + std::to_string(next) + "\n";
      return answer;
    }
    const auto request = encodeSymbolListRequest(program, static_cast<std::uint32_t>(next));
    if (!request) throw EipError("program name cannot be sent", FailureKind::kBadArguments);
    MessageRouterResponse response;
    try {
      response = sendRoutedRequest(target, *request, RequestEffect::kReads, RequestAim::kTag);
    } catch (const EipError& error) {
      if (requests == 0) throw;
      answer.text = text + stoppedLine("tags.stopped", error.what());
      return answer;
    }
    if (response.generalStatus != cip::kSuccess && response.generalStatus != cip::kPartialTransfer) {
      if (requests == 0) {
        answer.refusal = response;
        return answer;
      }
      answer.text = text + stoppedLine("tags.stopped", statusText(response) + " for the page from instance " +
                                                           std::to_string(next));
      return answer;
    }
    const SymbolListPage page = decodeSymbolListReply(response.data, static_cast<std::uint32_t>(next));
    for (const SymbolEntry& entry : page.entries) {
      next = static_cast<std::uint64_t>(entry.instanceId) + 1;
      if (!includeSystem && isSystemEntry(entry)) continue;
      std::string line = entryLine(entry);
      if (text.size() + line.size() + kTailRoom > capacity) {
        answer.text = text + "tags.more;" + std::to_string(entry.instanceId) + "\n";
        return answer;
      }
      text += line;
    }
    if (!page.stopReason.empty()) {
      answer.text = text + stoppedLine("tags.stopped", page.stopReason);
      return answer;
    }
    if (response.generalStatus == cip::kSuccess) {
      answer.text = text + "tags.complete\n";
      return answer;
    }
    if (page.entries.empty()) {
      answer.text = text + stoppedLine("tags.stopped", "partial transfer without entries from instance " +
                                                           std::to_string(next));
      return answer;
    }
  }
}

BrowseAnswer TagBrowsing::readTemplate(const RoutedTarget& target, std::uint16_t templateId,
                                       std::size_t capacity) {
  BrowseAnswer answer;
  const MessageRouterResponse attributesReply = sendRoutedRequest(
      target, encodeTemplateAttributesRequest(templateId), RequestEffect::kReads, RequestAim::kTag);
  if (attributesReply.generalStatus != cip::kSuccess) {
    answer.refusal = attributesReply;
    return answer;
  }
  std::string why;
  const auto attributes = decodeTemplateAttributesReply(attributesReply.data, &why);
  if (!attributes)
    throw EipError("template " + std::to_string(templateId) + ": " + why, FailureKind::kMalformedAnswer);
  const std::uint64_t definitionBytes = static_cast<std::uint64_t>(attributes->definitionWords) * 4;
  if (definitionBytes > kMaxDefinitionBytes)
    throw EipError("template " + std::to_string(templateId) + ": definition of " +
                       std::to_string(definitionBytes) + " bytes is larger than " +
                       std::to_string(kMaxDefinitionBytes),
                   FailureKind::kMalformedAnswer);

  // Pages of the definition: each answer is bounded by the message size, less its header.
  std::vector<std::uint8_t> definition;
  std::string stopReason;
  const std::size_t pageBytes = std::min<std::size_t>(routedMessageSize(target) - 8, 0xFFFF);
  while (definition.size() < definitionBytes) {
    const auto asked =
        static_cast<std::uint16_t>(std::min<std::uint64_t>(pageBytes, definitionBytes - definition.size()));
    const MessageRouterResponse page = sendRoutedRequest(
        target, encodeReadTemplateRequest(templateId, static_cast<std::uint32_t>(definition.size()), asked),
        RequestEffect::kReads, RequestAim::kTag);
    if (page.generalStatus != cip::kSuccess && page.generalStatus != cip::kPartialTransfer) {
      stopReason = statusText(page) + " for the definition from byte " + std::to_string(definition.size());
      break;
    }
    if (page.data.size() > asked) {
      stopReason = "a page of " + std::to_string(page.data.size()) + " bytes where " + std::to_string(asked) +
                   " were asked";
      break;
    }
    definition.insert(definition.end(), page.data.begin(), page.data.end());
    if (page.generalStatus == cip::kSuccess) break;
    if (page.data.empty()) {
      stopReason = "partial transfer without bytes at byte " + std::to_string(definition.size());
      break;
    }
  }
  const TemplateDefinition decoded = decodeTemplateDefinition(definition, attributes->memberCount);
  if (stopReason.empty()) stopReason = decoded.stopReason;
  std::string text = "template;" + std::to_string(templateId) + ";" + decoded.name + ";" +
                     hex4(attributes->handle) + ";" + std::to_string(attributes->memberCount) + ";" +
                     std::to_string(attributes->structureSize) + "\n";
  for (const TemplateMember& member : decoded.members) {
    text += "member;" + member.name + ";" + hex4(member.typeWord) + ";" + std::to_string(member.offset) +
            ";" + std::to_string(member.info) + "\n";
  }
  if (!stopReason.empty()) text += stoppedLine("template.stopped", stopReason);
  if (text.size() > capacity) {
    answer.tooLong = true;
    return answer;
  }
  answer.text = std::move(text);
  return answer;
}

}  // namespace quillmar::eip
