// Our originator vendor id and serial number from the settings, handed to the access library.
#pragma once

#include <cstdint>

#include "eip/access_library.h"

namespace quillmar {

// Hands the stored originator to the library for every later Forward Open. A 0 in either
// setting keeps the library's own value for it (vendor id 0xFFFE, a serial drawn at the first
// connection), so nothing is handed over while both are 0.
void HandOverOriginator(AccessLibrary& library, std::uint32_t vendor_id, std::uint32_t serial_number);

}  // namespace quillmar
