// Asking one address by unicast ListIdentity until a device answers there.
#include "core/commissioning/device_lookup.h"

#include <chrono>
#include <thread>
#include <vector>

#include "eip/access_library.h"

namespace quillmar {

std::unique_ptr<DeviceIdentity> LookForDevice(AccessLibrary& library, std::u16string_view address,
                                              std::uint16_t discovery_port, int seconds,
                                              const std::function<bool()>& stop) {
  // Each question waits at most a second, so that the whole look stays within `seconds`.
  constexpr std::uint32_t kAskSeconds = 1;
  for (int attempt = 0; attempt < seconds && !(stop && stop()); ++attempt) {
    const auto begun = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<DeviceIdentity>> found;
    if (library.AskHost(address, discovery_port, kAskSeconds, found) ==
            AccessLibrary::HostAnswer::kAnswered &&
        !found.empty()) {
      return std::move(found.front());
    }
    std::this_thread::sleep_until(begun + std::chrono::seconds(1));
  }
  return nullptr;
}

}  // namespace quillmar
