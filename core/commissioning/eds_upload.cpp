// The File Object upload of the EDS file, with every reply checked before it is used.
#include "core/commissioning/eds_upload.h"

#include "bytes/byte_reader.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/codes/commissioning_codes.h"

namespace quillmar {
namespace {

// The most bytes of file data one Upload Transfer may carry.
constexpr std::uint8_t kMaxTransferSize = 255;

bool MeansNoFileObject(const ServiceAnswer& answer) {
  const auto refusal = answer.refusal();
  return refusal == cip::kPathDestinationUnknown || refusal == cip::kObjectDoesNotExist ||
         refusal == cip::kServiceNotSupported || refusal == cip::kPathSegmentError;
}

}  // namespace

std::uint16_t FileChecksum(const std::vector<std::uint8_t>& bytes) {
  std::uint16_t sum = 0;
  for (const std::uint8_t byte : bytes) sum = static_cast<std::uint16_t>(sum + byte);
  return static_cast<std::uint16_t>(-sum);
}

EdsUpload UploadEdsFile(const ServiceSender& send) {
  EdsUpload upload;
  const ServiceAnswer initiated = send(ServiceCall{
      cip::kInitiateUploadService, cip::kFileClass, cip::kEdsFileInstance, std::nullopt, {kMaxTransferSize}});
  if (!initiated.ok) {
    upload.no_file_object = MeansNoFileObject(initiated);
    upload.error = upload.no_file_object
                       ? "the device has no File Object with an EDS file (" + AnswerReason(initiated) + ")"
                       : "Initiate Upload: " + AnswerReason(initiated);
    return upload;
  }
  ByteReader reader(initiated.data);
  const std::uint32_t size = reader.u32le();
  const std::uint8_t transfer_size = reader.u8();
  if (!reader.ok()) {
    upload.error =
        "Initiate Upload: the answer should hold 5 bytes but holds " + std::to_string(initiated.data.size());
    return upload;
  }
  if (size > kMaxEdsFileSize) {
    upload.error = "the device announces " + std::to_string(size) + " bytes, more than " +
                   std::to_string(kMaxEdsFileSize) + " an EDS file may have";
    return upload;
  }
  if (transfer_size == 0 && size != 0) {
    upload.error = "Initiate Upload: the device announces a transfer size of 0";
    return upload;
  }
  std::vector<std::uint8_t> file;
  file.reserve(size);
  for (std::uint32_t packet = 0;; ++packet) {
    const auto number = static_cast<std::uint8_t>(packet);
    const ServiceAnswer answer = send(ServiceCall{
        cip::kUploadTransferService, cip::kFileClass, cip::kEdsFileInstance, std::nullopt, {number}});
    if (!answer.ok) {
      upload.error = "Upload Transfer " + std::to_string(packet) + ": " + AnswerReason(answer);
      return upload;
    }
    ByteReader transfer(answer.data);
    const std::uint8_t echoed = transfer.u8();
    const std::uint8_t type = transfer.u8();
    if (!transfer.ok() || echoed != number) {
      upload.error = "Upload Transfer " + std::to_string(packet) + ": the answer is not for transfer " +
                     std::to_string(number);
      return upload;
    }
    const bool first = type == cip::kTransferFirst || type == cip::kTransferFirstAndLast;
    const bool last = type == cip::kTransferLast || type == cip::kTransferFirstAndLast;
    if (type == cip::kTransferAbort || type > cip::kTransferFirstAndLast || first != (packet == 0)) {
      upload.error = "Upload Transfer " + std::to_string(packet) + ": packet type " + std::to_string(type) +
                     (type == cip::kTransferAbort ? " (the device abandoned the transfer)" : " out of order");
      return upload;
    }
    const std::size_t data_length = transfer.remaining() - (last ? 2 : 0);
    if (transfer.remaining() < (last ? 2u : 0u) || data_length > transfer_size ||
        file.size() + data_length > size) {
      upload.error = "Upload Transfer " + std::to_string(packet) + ": " +
                     std::to_string(transfer.remaining()) + " bytes do not fit the announced transfer";
      return upload;
    }
    const auto data = transfer.bytes(data_length);
    file.insert(file.end(), data.begin(), data.end());
    if (!last) continue;
    const std::uint16_t checksum = transfer.u16le();
    if (file.size() != size) {
      upload.error =
          "the file should be " + std::to_string(size) + " bytes long but is " + std::to_string(file.size());
    } else if (checksum != FileChecksum(file)) {
      upload.error = "the file's checksum does not match: the file was damaged on the way";
    } else {
      upload.file = std::move(file);
    }
    return upload;
  }
}

}  // namespace quillmar
