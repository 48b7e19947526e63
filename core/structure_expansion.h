// A structured tag's answer turned into the addresses of its members, from the device's templates.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/structure_catalog.h"
#include "eip/device_operations.h"

namespace quillmar {

// One row a structure expands into: a member's full name as a tag field takes it
// ("Pump1.Inner.Count", "Pumps[2].Speed") and its element count (an array member's size).
struct MemberAddress {
  std::string name;
  std::uint32_t element_count = 1;
};

class StructureExpansion {
 public:
  // Devices whose templates are kept at once; another one pushes the oldest out.
  static constexpr std::size_t kMaxDevices = 16;
  // Rows one structured tag expands into at most (nested arrays multiply quickly).
  static constexpr std::size_t kMaxMembers = 10000;

  // The structure handle of a tag read's answer (0xA0 0x02 and the handle); nullopt for an
  // elementary answer and for the controller STRING, which shows as text.
  static std::optional<std::uint16_t> StructureHandleOf(std::span<const std::uint8_t> response);

  // The member rows of tag `name` (read `element_count` elements) whose answer carried
  // `handle`: nested structures down to their elementary members, BOOL members as rows of
  // their own, a STRING member as one row. Empty when the device lists no such tag or its
  // template cannot be read or does not match the handle. Templates are read through
  // `device` once per `device_key`.
  std::vector<MemberAddress> Expand(std::uint64_t device_key, DeviceOperations& device, std::string_view name,
                                    std::uint32_t element_count, std::uint16_t handle);

  // The catalog of `device_key`, reading through `device` where it must.
  StructureCatalog& CatalogOf(std::uint64_t device_key, DeviceOperations& device);

 private:
  struct Known {
    StructureCatalog catalog;
    std::map<std::string, std::optional<std::uint16_t>> tag_templates;  // by base tag name
    std::uint64_t used = 0;
  };

  std::optional<std::uint16_t> TemplateOfTag(Known& known, const std::string& base,
                                             const std::string& program);
  void AddMembers(StructureCatalog& catalog, const StructureDefinition& definition, const std::string& prefix,
                  std::vector<MemberAddress>& rows, unsigned depth);

  std::map<std::uint64_t, Known> known_;
  std::uint64_t uses_ = 0;
  DeviceOperations* reading_ = nullptr;  // the device the catalog reads through in this call
};

}  // namespace quillmar
