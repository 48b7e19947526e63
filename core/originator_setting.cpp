// Our originator vendor id and serial number from the settings, handed to the access library.
#include "core/originator_setting.h"

#include <random>

namespace quillmar {

void HandOverOriginator(AccessLibrary& library, std::uint32_t vendor_id, std::uint32_t serial_number) {
  if (vendor_id == 0 && serial_number == 0) return;
  // The library takes both at once: a field left at 0 gets the value the library would choose.
  constexpr std::uint16_t kUnassignedVendor = 0xFFFE;
  if (serial_number == 0) serial_number = std::random_device{}() | 1u;
  library.SetOriginator(vendor_id != 0 ? static_cast<std::uint16_t>(vendor_id) : kUnassignedVendor,
                        serial_number);
}

}  // namespace quillmar
