// The access library wrapper's tag list and template calls, beside the other device operations.
#include <mutex>

#include "eip/access_library.h"
#include "eip/device_identity.h"
#include "text/text_encoding.h"

namespace quillmar {

int AccessLibrary::ListTags(const DeviceIdentity& device, std::uint32_t timeout_seconds,
                            std::string_view program, std::uint32_t start_instance, bool include_system,
                            std::string& text) {
  std::shared_lock lock(entry_points_mutex_);
  if (functions_.listTags == nullptr) {
    NoteOutcome(0, timeout_seconds);
    return 0;
  }
  text.assign(kTagTextCapacity, '\0');
  std::uint32_t size = kTagTextCapacity;
  const std::string address = EncodeLocaleNarrow(device.address.view());
  const std::string scope(program);
  const int result =
      functions_.listTags(address.c_str(), static_cast<std::int32_t>(device.port), timeout_seconds,
                          scope.empty() ? nullptr : scope.c_str(), start_instance,
                          include_system ? ETHERNETIP_TAGS_SYSTEM : 0u, text.data(), &size) != 0;
  NoteOutcome(result, timeout_seconds, kTagTextCapacity);
  text.resize(result ? std::min(size, kTagTextCapacity) : 0);
  return result;
}

int AccessLibrary::ReadTemplate(const DeviceIdentity& device, std::uint32_t timeout_seconds,
                                std::uint16_t template_id, std::string& text) {
  std::shared_lock lock(entry_points_mutex_);
  if (functions_.readTemplate == nullptr) {
    NoteOutcome(0, timeout_seconds);
    return 0;
  }
  text.assign(kTagTextCapacity, '\0');
  std::uint32_t size = kTagTextCapacity;
  const std::string address = EncodeLocaleNarrow(device.address.view());
  const int result = functions_.readTemplate(address.c_str(), static_cast<std::int32_t>(device.port),
                                             timeout_seconds, template_id, text.data(), &size) != 0;
  NoteOutcome(result, timeout_seconds, kTagTextCapacity);
  text.resize(result ? std::min(size, kTagTextCapacity) : 0);
  return result;
}

}  // namespace quillmar
