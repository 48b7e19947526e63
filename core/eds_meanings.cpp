// Naming and scaling answers from an EDS file's parameters and assemblies.
#include "core/eds_meanings.h"

#include <cmath>
#include <cstdio>

namespace quillmar {
namespace {

using cip::AttributeType;

AttributeType TypeOfCode(std::uint32_t code) {
  switch (code) {
    case 0xC1:
      return AttributeType::kBool;
    case 0xC2:
      return AttributeType::kSint;
    case 0xC3:
      return AttributeType::kInt;
    case 0xC4:
      return AttributeType::kDint;
    case 0xC5:
      return AttributeType::kLint;
    case 0xC6:
      return AttributeType::kUsint;
    case 0xC7:
      return AttributeType::kUint;
    case 0xC8:
      return AttributeType::kUdint;
    case 0xC9:
      return AttributeType::kUlint;
    case 0xCA:
      return AttributeType::kReal;
    case 0xCB:
      return AttributeType::kLreal;
    case 0xD0:
      return AttributeType::kString;
    case 0xD1:
      return AttributeType::kByte;
    case 0xD2:
      return AttributeType::kWord;
    case 0xD3:
      return AttributeType::kDword;
    case 0xD4:
      return AttributeType::kLword;
    case 0xDA:
      return AttributeType::kShortString;
    case 0xDC:
      return AttributeType::kEpath;
    default:
      return AttributeType::kBytes;
  }
}

std::string WithUnits(std::string text, const std::string& units) {
  if (!units.empty()) text += " " + units;
  return text;
}

// The text of a number that came from a parameter, by its enumeration, scaling and units.
void ShowNumber(const EdsParameter& parameter, double raw, TypedValue& value) {
  for (const auto& [code, text] : parameter.enum_texts) {
    if (static_cast<double>(code) == raw) {
      value.text = text;
      value.number = raw;
      return;
    }
  }
  if (parameter.descriptor & EdsParameter::kScalingBit) {
    const double engineering = (raw + parameter.offset) * parameter.multiplier * parameter.base /
                               (parameter.divisor * std::pow(10.0, parameter.decimals));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", parameter.decimals, engineering);
    value.text = WithUnits(buffer, parameter.units);
    value.number = engineering;
    return;
  }
  value.text = WithUnits(value.text, parameter.units);
  value.number = raw;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  char pair[4];
  for (std::size_t i = 0; i < bytes.size() && i < 32; ++i) {
    std::snprintf(pair, sizeof pair, i ? " %02X" : "%02X", static_cast<unsigned>(bytes[i]));
    text += pair;
  }
  if (bytes.size() > 32) text += " …";
  return text;
}

}  // namespace

EdsMeanings::EdsMeanings(EdsFile file) : file_(std::move(file)) {
  for (std::size_t i = 0; i < file_.parameters.size(); ++i) {
    const auto address = ReadLogicalPath(file_.parameters[i].link_path);
    if (!address || !address->class_id || !address->instance || !address->attribute) continue;
    parameters_.emplace(Address{*address->class_id, *address->instance, *address->attribute}, i);
  }
  for (std::size_t i = 0; i < file_.assemblies.size(); ++i) {
    // Many files leave the path out: "AssemN" then is instance N of the Assembly object.
    if (file_.assemblies[i].path.empty()) {
      assemblies_.emplace(file_.assemblies[i].number, i);
      continue;
    }
    const auto address = ReadLogicalPath(file_.assemblies[i].path);
    if (!address || address->class_id != cip::kAssemblyClass || !address->instance) continue;
    assemblies_.emplace(*address->instance, i);
  }
}

TypedValue EdsMeanings::ParameterValue(const EdsParameter& parameter, std::span<const std::uint8_t> bytes) {
  const cip::AttributeInfo info{.class_id = 0,
                                .attribute = 0,
                                .class_level = false,
                                .name = parameter.name,
                                .type = TypeOfCode(parameter.data_type)};
  TypedValue value = DecodeTypedValue(info, bytes);
  if (value.complete && value.number) ShowNumber(parameter, *value.number, value);
  return value;
}

std::optional<AttributeMeaning> EdsMeanings::Describe(std::uint32_t class_id, std::uint32_t instance,
                                                      std::uint32_t attribute,
                                                      std::span<const std::uint8_t> bytes) const {
  if (class_id == cip::kAssemblyClass && attribute == 3) {
    const auto found = assemblies_.find(instance);
    if (found != assemblies_.end()) {
      const EdsAssembly& assembly = file_.assemblies[found->second];
      if (bytes.empty()) return AttributeMeaning{assembly.name, assembly.name, {}, std::nullopt};
      return AssemblyMeaning(assembly, bytes);
    }
  }
  const auto found = parameters_.find(Address{class_id, instance, attribute});
  if (found == parameters_.end()) return std::nullopt;
  const EdsParameter& parameter = file_.parameters[found->second];
  if (bytes.empty()) return AttributeMeaning{parameter.name, parameter.name, parameter.help, std::nullopt};
  AttributeMeaning meaning = MeaningOf(parameter.name, ParameterValue(parameter, bytes), bytes.size());
  if (!parameter.help.empty())
    meaning.detail = parameter.help + (meaning.detail.empty() ? "" : "\n" + meaning.detail);
  return meaning;
}

AttributeMeaning EdsMeanings::AssemblyMeaning(const EdsAssembly& assembly,
                                              std::span<const std::uint8_t> bytes) const {
  AttributeMeaning meaning;
  meaning.name = assembly.name;
  std::string members;
  std::size_t bit = 0;
  const std::size_t total_bits = bytes.size() * 8;
  for (const EdsAssemblyMember& member : assembly.members) {
    const EdsParameter* parameter = member.parameter ? file_.Parameter(*member.parameter) : nullptr;
    std::string name = parameter ? parameter->name : "";
    std::string text;
    if (member.size_bits == 0) continue;
    if (member.size_bits > total_bits - bit) {
      text = "…";
      bit = total_bits;
    } else if (bit % 8 == 0 && member.size_bits % 8 == 0) {
      const std::span<const std::uint8_t> part = bytes.subspan(bit / 8, member.size_bits / 8);
      text = parameter ? ParameterValue(*parameter, part).text : Hex(part);
      bit += member.size_bits;
    } else {
      // A member of single bits: its value read low bit first, up to 64 bits.
      std::uint64_t value = 0;
      for (std::size_t i = 0; i < member.size_bits && i < 64; ++i) {
        const std::size_t at = bit + i;
        value |= static_cast<std::uint64_t>((bytes[at / 8] >> (at % 8)) & 1) << i;
      }
      TypedValue typed;
      typed.text = std::to_string(value);
      if (parameter) ShowNumber(*parameter, static_cast<double>(value), typed);
      text = typed.text;
      bit += member.size_bits;
    }
    const std::string line = name.empty() ? text : name + ": " + text;
    if (!meaning.detail.empty()) meaning.detail += '\n';
    meaning.detail += line;
    if (!members.empty()) members += ", ";
    members += line;
    if (bit >= total_bits) break;
  }
  if (assembly.members.empty()) members = Hex(bytes);
  meaning.text = assembly.name + ": " + members;
  return meaning;
}

}  // namespace quillmar
