// Handing the command line's route and messaging choice to the access library, device by device.
#include "cli/device_reach.h"

#include "cli/cli_runner.h"
#include "core/main_settings.h"
#include "core/originator_setting.h"
#include "eip/device_identity.h"
#include "storage/settings_store.h"
#include "text/text_encoding.h"

namespace quillmar::cli {

std::optional<int> ApplyDeviceReach(const CliArguments& arguments, AccessLibrary& library,
                                    std::ostream& err) {
  SettingsStore store;
  if (OpenProgramSettings(store)) {
    HandOverOriginator(library, ReadSetting(store, setting::kOriginatorVendorId),
                       ReadSetting(store, setting::kOriginatorSerial));
  }
  if (!arguments.route && arguments.messaging == 0) return std::nullopt;
  if (!library.OffersRoutes()) {
    err << "quillmar-cli: the access library offers no routes or connected messaging\n";
    return kExitUsage;
  }
  for (const HostRequest& host : arguments.hosts) {
    DeviceIdentity device(&library);
    device.address = WideString(DecodeUtf8(host.host));
    device.port = host.port;
    if (!library.SetDeviceReach(device, arguments.route.value_or(""),
                                static_cast<MessagingChoice>(arguments.messaging))) {
      err << "quillmar-cli: " << host.Label() << ": the access library refused the route '"
          << arguments.route.value_or("") << "'\n";
      return kExitUsage;
    }
  }
  return std::nullopt;
}

}  // namespace quillmar::cli
