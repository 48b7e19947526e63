// The simulated controller's Symbol and Template objects: its tag lists in pages, its templates, its name.
#include "tools/simulator/symbol_objects.h"

#include <algorithm>

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"
#include "eip/library/api/cip_data_types.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/codes/tag_object_codes.h"
#include "tools/simulator/router_answer.h"
#include "tools/simulator/simulator_config.h"

namespace quillmar::simulator {

using namespace cip;

namespace {

constexpr std::uint16_t kProgramType = 0x1068;  // the system bit: a program, not a tag
constexpr std::uint16_t kTaskType = 0x1070;
constexpr std::string_view kProgramPrefix = "Program:";

// The request's path: an optional "Program:NAME" symbol, the class, the instance.
struct DirectoryPath {
  std::string program;
  std::uint16_t classId = 0;
  std::uint32_t instanceId = 0;
};

std::optional<DirectoryPath> parsePath(std::span<const std::uint8_t> bytes) {
  ByteReader reader(bytes);
  DirectoryPath path;
  bool haveClass = false;
  bool haveInstance = false;
  while (reader.ok() && !reader.atEnd()) {
    const std::uint8_t segment = reader.u8();
    if (segment == kAnsiExtendedSymbol && !haveClass && path.program.empty()) {
      const std::uint8_t length = reader.u8();
      const auto name = reader.bytes(length);
      if (length % 2 != 0) reader.u8();
      const std::string symbol(name.begin(), name.end());
      if (!symbol.starts_with(kProgramPrefix)) return std::nullopt;
      path.program = symbol.substr(kProgramPrefix.size());
    } else if (segment == kLogicalClass8 && !haveClass) {
      path.classId = reader.u8();
      haveClass = true;
    } else if (segment == kLogicalClass16 && !haveClass) {
      reader.u8();
      path.classId = reader.u16le();
      haveClass = true;
    } else if (segment == kLogicalInstance8 && haveClass && !haveInstance) {
      path.instanceId = reader.u8();
      haveInstance = true;
    } else if (segment == kLogicalInstance16 && haveClass && !haveInstance) {
      reader.u8();
      path.instanceId = reader.u16le();
      haveInstance = true;
    } else if (segment == kLogicalInstance32 && haveClass && !haveInstance) {
      reader.u8();
      path.instanceId = reader.u32le();
      haveInstance = true;
    } else {
      return std::nullopt;
    }
  }
  if (!reader.ok() || !haveClass) return std::nullopt;
  return path;
}

std::optional<std::vector<std::uint16_t>> attributeList(std::span<const std::uint8_t> data) {
  ByteReader reader(data);
  const std::uint16_t count = reader.u16le();
  std::vector<std::uint16_t> ids;
  for (std::uint16_t i = 0; i < count && reader.ok(); ++i) ids.push_back(reader.u16le());
  if (!reader.ok() || !reader.atEnd() || ids.empty()) return std::nullopt;
  return ids;
}

}  // namespace

SymbolObjects::SymbolObjects(const TagDirectoryConfig& config, const std::vector<TagDefinition>& tags)
    : config_(config) {
  structures_.emplace("STRING", stringLayout(kStringTemplateId));
  templates_[kStringTemplateId] = "STRING";
  std::uint16_t nextId = kFirstTemplateId;
  for (const StructureDeclaration& declared : config.structures) {
    std::string error;
    if (structures_.count(declared.name) != 0 || nextId >= kStringTemplateId) continue;
    auto layout = layOutStructure(declared, nextId, structures_, &error);
    if (!layout) continue;
    templates_[nextId++] = declared.name;
    structures_.emplace(declared.name, std::move(*layout));
  }
  addSymbol("__DEFVAL_0001", CIP_TYPE_DINT, 4, {});
  for (const TagDefinition& tag : tags) {
    // The dimensions as the tag names them ("Grid[2,3]"), or one of its element count.
    std::array<std::uint32_t, 3> dimensions{};
    unsigned count = 0;
    if (!tag.dimensions.empty()) {
      for (const std::uint32_t size : tag.dimensions) {
        if (count < dimensions.size()) dimensions[count++] = size;
      }
    } else if (tag.elementCount > 1) {
      dimensions[count++] = tag.elementCount;
    }
    std::uint16_t code = static_cast<std::uint16_t>(tag.type);
    if (tag.structureSize != 0) {
      // A structure of the tag table: STRING, or a handle one of our templates has.
      std::uint16_t templateId = tag.structureHandle & kSymbolTypeCodeMask;
      for (const auto& [name, layout] : structures_) {
        if (layout.handle == tag.structureHandle) templateId = layout.templateId;
      }
      code = static_cast<std::uint16_t>(kSymbolStructureBit | templateId);
    }
    addSymbol(tag.name, static_cast<std::uint16_t>(code | (count << kSymbolDimensionShift)),
              static_cast<std::uint16_t>(std::min<std::size_t>(tagElementSize(tag), 0xFFFF)), dimensions);
  }
  for (const StructuredTagDeclaration& tag : config.structuredTags) {
    const auto found = structures_.find(tag.structureName);
    if (found == structures_.end()) continue;
    const bool array = tag.elementCount > 1;
    addSymbol(tag.name,
              static_cast<std::uint16_t>(kSymbolStructureBit | found->second.templateId |
                                         (array ? 1u << kSymbolDimensionShift : 0u)),
              static_cast<std::uint16_t>(std::min<std::uint32_t>(found->second.size, 0xFFFF)),
              {array ? tag.elementCount : 0u, 0, 0});
  }
  addSymbol("MainTask", kTaskType, 0, {});
}

void SymbolObjects::addSymbol(const std::string& fullName, std::uint16_t typeWord, std::uint16_t elementSize,
                              std::array<std::uint32_t, 3> dimensions) {
  std::vector<Symbol>* list = &controller_;
  std::string name = fullName;
  if (fullName.starts_with(kProgramPrefix)) {
    const auto dot = fullName.find('.');
    if (dot == std::string::npos) return;
    const std::string program = fullName.substr(kProgramPrefix.size(), dot - kProgramPrefix.size());
    if (programs_.count(program) == 0) {
      // The program's own entry in the controller's list comes with its first tag.
      const std::uint32_t id = controller_.empty() ? 3 : controller_.back().instanceId + 3;
      controller_.push_back(Symbol{.instanceId = id,
                                   .name = std::string(kProgramPrefix) + program,
                                   .typeWord = kProgramType,
                                   .elementSize = 0,
                                   .dimensions = {}});
      programs_[program];
    }
    list = &programs_[program];
    name = fullName.substr(dot + 1);
  }
  // Instance ids with gaps, as a controller's are: a list is asked again from the last id + 1.
  const std::uint32_t id = list->empty() ? 3 : list->back().instanceId + 3;
  list->push_back(Symbol{.instanceId = id,
                         .name = name,
                         .typeWord = typeWord,
                         .elementSize = elementSize,
                         .dimensions = dimensions});
}

std::optional<eip::MessageRouterResponse> SymbolObjects::handle(
    const eip::MessageRouterRequest& request) const {
  const auto path = parsePath(request.path);
  if (!path) return std::nullopt;
  if (path->classId == kSymbolClass && request.service == kGetInstanceAttributeList) {
    if (path->program.empty()) return symbolList(controller_, path->instanceId, request, true);
    const auto program = programs_.find(path->program);
    if (program == programs_.end()) return answer(request.service, kPathDestinationUnknown);
    return symbolList(program->second, path->instanceId, request, false);
  }
  if (path->classId == kTemplateClass && path->program.empty() &&
      (request.service == kGetAttributeList || request.service == kReadTemplate)) {
    const auto found = templates_.find(static_cast<std::uint16_t>(path->instanceId));
    if (found == templates_.end() || path->instanceId > 0xFFFF)
      return answer(request.service, kPathDestinationUnknown);
    const StructureLayout& layout = structures_.at(found->second);
    return request.service == kGetAttributeList ? templateAttributes(layout, request)
                                                : readTemplate(layout, request);
  }
  if (path->classId == kControllerObjectClass && path->instanceId == 1 && path->program.empty() &&
      request.service == kGetAttributeAll && !config_.controllerName.empty()) {
    ByteWriter name;
    name.u16le(static_cast<std::uint16_t>(config_.controllerName.size()));
    name.text(config_.controllerName);
    return answer(request.service, kSuccess, name.take());
  }
  return std::nullopt;
}

eip::MessageRouterResponse SymbolObjects::symbolList(const std::vector<Symbol>& symbols, std::uint32_t start,
                                                     const eip::MessageRouterRequest& request,
                                                     bool controllerScope) const {
  const auto attributes = attributeList(request.data);
  if (!attributes) return answer(request.service, kNotEnoughData);
  for (const std::uint16_t id : *attributes) {
    if (id != kSymbolName && id != kSymbolType && id != kSymbolElementSize && id != kSymbolDimensions)
      return answer(request.service, kAttributeNotSupported);
  }
  const std::size_t perPage = config_.symbolsPerPage != 0 ? config_.symbolsPerPage : symbols.size();
  ByteWriter page;
  std::size_t entries = 0;
  auto first =
      std::lower_bound(symbols.begin(), symbols.end(), start,
                       [](const Symbol& symbol, std::uint32_t id) { return symbol.instanceId < id; });
  for (auto it = first; it != symbols.end(); ++it) {
    const bool broken = controllerScope && config_.brokenSymbolAt &&
                        static_cast<std::size_t>(it - symbols.begin()) == *config_.brokenSymbolAt;
    ByteWriter entry;
    entry.u32le(it->instanceId);
    for (const std::uint16_t id : *attributes) {
      switch (id) {
        case kSymbolName:
          entry.u16le(static_cast<std::uint16_t>(it->name.size() + (broken ? 200 : 0)));
          entry.text(it->name);
          break;
        case kSymbolType:
          entry.u16le(it->typeWord);
          break;
        case kSymbolElementSize:
          entry.u16le(it->elementSize);
          break;
        default:
          for (const std::uint32_t dimension : it->dimensions) entry.u32le(dimension);
          break;
      }
    }
    if (entries == perPage || page.size() + entry.size() > kMaxAnswerData) {
      return answer(request.service, kPartialTransfer, page.take());
    }
    page.bytes(entry.take());
    ++entries;
    if (broken) return answer(request.service, kPartialTransfer, page.take());
  }
  return answer(request.service, kSuccess, page.take());
}

eip::MessageRouterResponse SymbolObjects::templateAttributes(const StructureLayout& layout,
                                                             const eip::MessageRouterRequest& request) const {
  const auto attributes = attributeList(request.data);
  if (!attributes) return answer(request.service, kNotEnoughData);
  ByteWriter reply;
  reply.u16le(static_cast<std::uint16_t>(attributes->size()));
  for (const std::uint16_t id : *attributes) {
    reply.u16le(id);
    switch (id) {
      case kTemplateHandle:
        reply.u16le(0);
        reply.u16le(layout.handle);
        break;
      case kTemplateMemberCount:
        reply.u16le(0);
        reply.u16le(static_cast<std::uint16_t>(layout.members.size()));
        break;
      case kTemplateDefinitionSize:
        reply.u16le(0);
        reply.u32le(static_cast<std::uint32_t>(layout.definition.size() / 4));
        break;
      case kTemplateStructureSize:
        reply.u16le(0);
        reply.u32le(layout.size);
        break;
      default:
        reply.u16le(kAttributeNotSupported);
        break;
    }
  }
  return answer(request.service, kSuccess, reply.take());
}

eip::MessageRouterResponse SymbolObjects::readTemplate(const StructureLayout& layout,
                                                       const eip::MessageRouterRequest& request) const {
  ByteReader reader(request.data);
  const std::uint32_t offset = reader.u32le();
  const std::uint16_t count = reader.u16le();
  if (!reader.ok() || !reader.atEnd()) return answer(request.service, kNotEnoughData);
  if (offset >= layout.definition.size()) return answer(request.service, kInvalidParameter);
  const std::size_t pageLimit =
      config_.templateBytesPerPage != 0 ? config_.templateBytesPerPage : kMaxAnswerData;
  const std::size_t left = layout.definition.size() - offset;
  const std::size_t sent = std::min({left, static_cast<std::size_t>(count), pageLimit});
  std::vector<std::uint8_t> bytes(layout.definition.begin() + offset,
                                  layout.definition.begin() + offset + sent);
  return answer(request.service, sent == left ? kSuccess : kPartialTransfer, std::move(bytes));
}

}  // namespace quillmar::simulator
