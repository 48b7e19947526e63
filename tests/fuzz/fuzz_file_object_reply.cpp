// Fuzz target: the File Object's answers to an EDS upload, as a device could send them; the
// input is cut into the Initiate Upload answer and one answer per Upload Transfer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/commissioning/eds_upload.h"

using namespace quillmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each answer: a length byte, then that many bytes (as many as are left).
  std::vector<std::vector<std::uint8_t>> answers;
  for (std::size_t i = 0; i < size;) {
    const std::size_t length = std::min<std::size_t>(data[i], size - i - 1);
    answers.emplace_back(data + i + 1, data + i + 1 + length);
    i += 1 + length;
  }
  std::size_t next = 0;
  const EdsUpload upload = UploadEdsFile([&](const ServiceCall&) {
    ServiceAnswer answer;
    if (next >= answers.size()) {
      answer.outcome.kind = DeviceOutcome::Kind::kTimeout;
      return answer;
    }
    answer.ok = true;
    answer.outcome = DeviceOutcome::Success();
    answer.data = answers[next++];
    return answer;
  });
  if (upload.file.has_value() == !upload.error.empty()) std::abort();
  if (upload.file && upload.file->size() > kMaxEdsFileSize) std::abort();
  return 0;
}
