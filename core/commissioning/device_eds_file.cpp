// Uploading the device's EDS file and writing it into the EDS folder.
#include "core/commissioning/device_eds_file.h"

#include <cstdio>
#include <fstream>

#include "core/commissioning/eds_upload.h"
#include "eip/library/codes/cip_codes.h"

namespace quillmar {
namespace {

// An Identity attribute of type UINT, 0 when it could not be read.
unsigned IdentityWord(const ServiceSender& send, std::uint16_t attribute) {
  const ServiceAnswer answer =
      send(ServiceCall{cip::kGetAttributeSingle, cip::kIdentityClass, 1, attribute, {}});
  return answer.ok && answer.data.size() >= 2 ? answer.data[0] | (answer.data[1] << 8) : 0;
}

}  // namespace

SavedDeviceEds SaveDeviceEds(const ServiceSender& send, const std::filesystem::path& folder) {
  SavedDeviceEds saved;
  const EdsUpload upload = UploadEdsFile(send);
  if (!upload.file) {
    saved.no_file_object = upload.no_file_object;
    saved.error = upload.error;
    return saved;
  }
  // Revision (attribute 4) is two USINTs, the major one first.
  char name[64];
  std::snprintf(name, sizeof name, "device_%04x_%04x_r%u.eds", IdentityWord(send, 1), IdentityWord(send, 3),
                IdentityWord(send, 4) & 0xFF);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path target = folder / name;
  const std::filesystem::path partial = folder / (std::string(name) + ".part");
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(upload.file->data()),
               static_cast<std::streamsize>(upload.file->size()));
    if (!file.flush()) {
      saved.error = "cannot write " + partial.string();
      std::filesystem::remove(partial, error);
      return saved;
    }
  }
  std::filesystem::rename(partial, target, error);
  if (error) {
    saved.error = "cannot write " + target.string() + ": " + error.message();
    std::filesystem::remove(partial, error);
    return saved;
  }
  saved.path = target;
  saved.size = upload.file->size();
  return saved;
}

}  // namespace quillmar
