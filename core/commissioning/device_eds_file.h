// A device's own EDS file fetched from its File Object and written into a folder under a name
// made of its vendor code, product code and major revision.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "core/commissioning/service_answer.h"

namespace quillmar {

struct SavedDeviceEds {
  std::optional<std::filesystem::path> path;  // the file written
  std::size_t size = 0;
  bool no_file_object = false;  // the device has no File Object or no EDS instance
  std::string error;            // why no file was written
};

// Uploads the file (see UploadEdsFile) and writes it as `device_VVVV_PPPP_rM.eds` into
// `folder` (created when missing), through a partial file renamed at the end, so that the
// folder never holds half a file under the final name.
SavedDeviceEds SaveDeviceEds(const ServiceSender& send, const std::filesystem::path& folder);

}  // namespace quillmar
