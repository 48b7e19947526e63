// Parsing of --udt, --program-tag, structured --tag and the tag directory's paging and fault options.
#include "tools/simulator/tag_directory_options.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "eip/library/api/cip_data_types.h"
#include "tools/simulator/simulator_config.h"

namespace quillmar::simulator {
namespace {

std::optional<unsigned long> number(const std::string& text, unsigned long maximum) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > maximum)
    return std::nullopt;
  return value;
}

bool identifier(const std::string& name) {
  if (name.empty() || name.size() > 40 ||
      !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
    return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

bool knownStructure(const TagDirectoryConfig& directory, const std::string& name) {
  return name == "STRING" ||
         std::any_of(directory.structures.begin(), directory.structures.end(),
                     [&](const StructureDeclaration& declared) { return declared.name == name; });
}

// "TYPE" or "TYPE[N]" into the type's name and N (0 without brackets).
std::optional<std::pair<std::string, std::uint16_t>> typeAndCount(const std::string& text) {
  const auto bracket = text.find('[');
  if (bracket == std::string::npos) return std::pair{text, std::uint16_t{0}};
  if (text.back() != ']') return std::nullopt;
  const auto count = number(text.substr(bracket + 1, text.size() - bracket - 2), 0xFFFF);
  if (!count || *count == 0) return std::nullopt;
  return std::pair{text.substr(0, bracket), static_cast<std::uint16_t>(*count)};
}

// NAME=MEMBER:TYPE[,MEMBER:TYPE[N],...]
std::string parseStructure(const std::string& value, TagDirectoryConfig& directory) {
  const auto equals = value.find('=');
  if (equals == std::string::npos) return "--udt takes NAME=MEMBER:TYPE,...";
  StructureDeclaration declared;
  declared.name = value.substr(0, equals);
  if (!identifier(declared.name)) return "--udt: '" + declared.name + "' is no structure name";
  if (knownStructure(directory, declared.name) || cipDataTypeNamed(declared.name.c_str()))
    return "--udt: " + declared.name + " is defined twice";
  std::stringstream list(value.substr(equals + 1));
  std::string item;
  while (std::getline(list, item, ',')) {
    const auto colon = item.find(':');
    if (colon == std::string::npos) return "--udt " + declared.name + ": member '" + item + "' has no :TYPE";
    StructureMemberDeclaration member;
    member.name = item.substr(0, colon);
    const auto type = typeAndCount(item.substr(colon + 1));
    if (!identifier(member.name) || !type) return "--udt " + declared.name + ": bad member '" + item + "'";
    member.typeName = type->first;
    member.arraySize = type->second;
    if (!cipDataTypeNamed(member.typeName.c_str()) && !knownStructure(directory, member.typeName))
      return "--udt " + declared.name + ": member " + member.name + " has the unknown type " +
             member.typeName + " (a structure must be defined by an earlier --udt)";
    if (member.typeName == "BOOL" && member.arraySize % 32 != 0)
      return "--udt " + declared.name + ": BOOL array " + member.name + " must hold a multiple of 32 bits";
    declared.members.push_back(std::move(member));
  }
  if (declared.members.empty()) return "--udt " + declared.name + " has no members";
  directory.structures.push_back(std::move(declared));
  return {};
}

std::optional<std::vector<std::uint8_t>> hexBytes(const std::string& text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (error != std::errc() || end != text.data() + i + 2) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

// NAME:STRUCTURE[N][=HEXBYTES]; nullopt when the type is no structure (or the bytes no hex).
std::optional<StructuredTagDeclaration> structuredTag(std::string value,
                                                      const TagDirectoryConfig& directory) {
  std::string hex;
  if (const auto equals = value.find('='); equals != std::string::npos) {
    hex = value.substr(equals + 1);
    value.resize(equals);
  }
  const auto colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  const auto type = typeAndCount(value.substr(colon + 1));
  if (!type || type->first == "STRING" || !knownStructure(directory, type->first)) return std::nullopt;
  const auto bytes = hexBytes(hex);
  if (!bytes) return std::nullopt;
  return StructuredTagDeclaration{.name = value.substr(0, colon),
                                  .structureName = type->first,
                                  .elementCount = std::max<std::uint16_t>(type->second, 1),
                                  .elementBytes = *bytes};
}

}  // namespace

std::optional<std::string> applyTagDirectoryOption(const std::vector<std::string>& arguments, std::size_t& i,
                                                   SimulatorConfig& config) {
  static const char* const kValued[] = {"--udt",
                                        "--program-tag",
                                        "--controller-name",
                                        "--symbols-per-page",
                                        "--template-bytes-per-page",
                                        "--broken-symbol-at",
                                        "--tag"};
  const std::string& option = arguments[i];
  if (std::find(std::begin(kValued), std::end(kValued), option) == std::end(kValued)) return std::nullopt;
  if (i + 1 >= arguments.size())
    return option == "--tag" ? std::nullopt : std::optional<std::string>("missing value for " + option);
  const std::string& value = arguments[i + 1];
  TagDirectoryConfig& directory = config.directory;
  if (option == "--tag") {
    auto tag = structuredTag(value, directory);
    if (!tag) return std::nullopt;  // an elementary tag: the tag table's own parser takes it
    directory.structuredTags.push_back(std::move(*tag));
    ++i;
    return std::string();
  }
  ++i;
  if (option == "--udt") return parseStructure(value, directory);
  if (option == "--controller-name") {
    if (value.size() > 0xFFFF) return std::string("--controller-name is too long");
    directory.controllerName = value;
    return std::string();
  }
  if (option == "--program-tag") {
    // PROGRAM/NAME:TYPE[N]=VALUES: the tag "Program:PROGRAM.NAME" in the program's own list.
    const auto slash = value.find('/');
    if (slash == std::string::npos || !identifier(value.substr(0, slash)))
      return "bad value for --program-tag: " + value + " (PROGRAM/NAME:TYPE[N]=VALUES)";
    const std::string described = "Program:" + value.substr(0, slash) + "." + value.substr(slash + 1);
    if (auto tag = structuredTag(described, directory)) {
      directory.structuredTags.push_back(std::move(*tag));
      return std::string();
    }
    auto tag = parseTagDescription(described);
    if (!tag) return "bad value for --program-tag: " + value;
    config.tags.push_back(std::move(*tag));
    return std::string();
  }
  const auto count = number(value, 1000000);
  if (!count) return "bad value for " + option + ": " + value;
  if (option == "--symbols-per-page")
    directory.symbolsPerPage = *count;
  else if (option == "--template-bytes-per-page")
    directory.templateBytesPerPage = *count;
  else
    directory.brokenSymbolAt = *count;
  return std::string();
}

std::string tagDirectoryUsage() {
  return "  --udt NAME=MEMBER:TYPE[,MEMBER:TYPE[N],...]  a structure (members BOOL, elementary types,\n"
         "                          STRING or structures of earlier --udt); served as a template\n"
         "  --tag NAME:STRUCTURE[N][=HEXBYTES]  a tag of a structure of an earlier --udt; every\n"
         "                          element holds the bytes (zeros after them)\n"
         "  --program-tag PROGRAM/NAME:TYPE[N]=VALUES  a tag of a program (Program:PROGRAM.NAME)\n"
         "  --controller-name TEXT  the name Get Attributes All of class 0x64 instance 1 gives\n"
         "  --symbols-per-page N    at most N entries of a tag list in one answer\n"
         "  --template-bytes-per-page N  at most N bytes of a template definition in one answer\n"
         "  --broken-symbol-at N    entry N of the controller's tag list has a name length past its answer\n";
}

}  // namespace quillmar::simulator
