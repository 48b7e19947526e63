// Fetching a device's own EDS file from its File Object (Initiate Upload, Upload Transfer).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/commissioning/service_answer.h"

namespace quillmar {

struct EdsUpload {
  std::optional<std::vector<std::uint8_t>> file;
  bool no_file_object = false;  // the device has no File Object or no EDS instance
  std::string error;
};

// Largest file accepted: an EDS file of a large modular device is well under this.
constexpr std::uint32_t kMaxEdsFileSize = 4u << 20;

// Initiate Upload to the EDS instance, then Upload Transfer packet by packet (transfer numbers
// from 0, wrapping after 255) until the last packet; its checksum, the two's complement of the
// 16-bit sum of the file's bytes, must match and the bytes must add up to the announced size.
EdsUpload UploadEdsFile(const ServiceSender& send);

// The 16-bit checksum the device sends with the last packet.
std::uint16_t FileChecksum(const std::vector<std::uint8_t>& bytes);

}  // namespace quillmar
