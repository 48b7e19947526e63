// The meanings a device's EDS file gives: parameter names, scaled values with units and
// enumeration texts, and assemblies split into their members.
#pragma once

#include <map>
#include <memory>
#include <tuple>

#include "core/attribute_meaning.h"
#include "core/eds_file.h"

namespace quillmar {

class EdsMeanings : public MeaningSource {
 public:
  explicit EdsMeanings(EdsFile file);

  const EdsFile& file() const { return file_; }

  // A parameter whose link path names the address: its name and the value scaled, with its
  // units or its enumeration text. An assembly's data attribute (3): the assembly's name and
  // its members, one line each in the detail.
  std::optional<AttributeMeaning> Describe(std::uint32_t class_id, std::uint32_t instance,
                                           std::uint32_t attribute,
                                           std::span<const std::uint8_t> bytes) const override;

  // A parameter's value from its bytes: the text shown and the number (scaled when the
  // parameter asks for scaling). Used for whole answers and for assembly members.
  static TypedValue ParameterValue(const EdsParameter& parameter, std::span<const std::uint8_t> bytes);

 private:
  using Address = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
  AttributeMeaning AssemblyMeaning(const EdsAssembly& assembly, std::span<const std::uint8_t> bytes) const;

  EdsFile file_;
  std::map<Address, std::size_t> parameters_;        // address -> index in file_.parameters
  std::map<std::uint32_t, std::size_t> assemblies_;  // assembly instance -> index in file_.assemblies
};

}  // namespace quillmar
