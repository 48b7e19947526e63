// The simulated controller's tag directory: the Symbol and Template objects and the controller's name.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "eip/library/wire/message_router_request.h"
#include "eip/library/wire/message_router_response.h"
#include "tools/simulator/structure_layout.h"
#include "tools/simulator/tag_directory_config.h"

namespace quillmar::simulator {

struct TagDefinition;

class SymbolObjects {
 public:
  // Largest data of one answer (as the unconnected message size leaves it).
  static constexpr std::size_t kMaxAnswerData = 480;
  // The template id of the controller STRING.
  static constexpr std::uint16_t kStringTemplateId = 0x0FF0;
  // The first template id of the structures, in the order the options name them.
  static constexpr std::uint16_t kFirstTemplateId = 0x0100;

  // The directory of the tags (elementary tags from `tags`, structured ones from the config;
  // "Program:P.N" names are tag N of program P) with two system entries of its own: "__DEFVAL_0001"
  // (a name beginning "__") and "MainTask" (the type word's system bit). Structures whose
  // layout fails are left out (the options refuse them before).
  SymbolObjects(const TagDirectoryConfig& config, const std::vector<TagDefinition>& tags);

  // The answer to a Get Instance Attribute List of class 0x6B (a program's list behind the
  // symbol "Program:NAME"), a Get Attribute List or Read Template of class 0x6C, or the Get
  // Attributes All of class 0x64 instance 1 when the controller has a name; nullopt for any
  // other request.
  std::optional<eip::MessageRouterResponse> handle(const eip::MessageRouterRequest& request) const;

  // The laid-out structures by name, STRING included.
  const std::map<std::string, StructureLayout>& structures() const { return structures_; }

 private:
  struct Symbol {
    std::uint32_t instanceId = 0;
    std::string name;
    std::uint16_t typeWord = 0;
    std::uint16_t elementSize = 0;
    std::array<std::uint32_t, 3> dimensions{};
  };

  eip::MessageRouterResponse symbolList(const std::vector<Symbol>& symbols, std::uint32_t start,
                                        const eip::MessageRouterRequest& request, bool controllerScope) const;
  eip::MessageRouterResponse templateAttributes(const StructureLayout& layout,
                                                const eip::MessageRouterRequest& request) const;
  eip::MessageRouterResponse readTemplate(const StructureLayout& layout,
                                          const eip::MessageRouterRequest& request) const;
  void addSymbol(const std::string& fullName, std::uint16_t typeWord, std::uint16_t elementSize,
                 std::array<std::uint32_t, 3> dimensions);

  TagDirectoryConfig config_;
  std::map<std::string, StructureLayout> structures_;
  std::map<std::uint16_t, std::string> templates_;  // template id: structure name
  std::vector<Symbol> controller_;
  std::map<std::string, std::vector<Symbol>> programs_;
};

}  // namespace quillmar::simulator
