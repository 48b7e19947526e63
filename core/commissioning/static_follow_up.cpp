// Finding an addressed device, switching it to its stored configuration and reading it back.
#include "core/commissioning/static_follow_up.h"

#include "core/commissioning/device_lookup.h"
#include "core/commissioning/service_answer.h"
#include "core/commissioning/static_switch.h"
#include "eip/access_library.h"
#include "eip/library/codes/commissioning_codes.h"
#include "endpoint/ipv4_endpoint.h"
#include "text/text_encoding.h"

namespace quillmar {
namespace {

std::string Dotted(std::uint32_t a) {
  return FormatIpv4(a);
}

}  // namespace

const char* FollowUpStepName(FollowUpStep::Kind kind) {
  switch (kind) {
    case FollowUpStep::Kind::kFound:
      return "found";
    case FollowUpStep::Kind::kNotFound:
      return "not found";
    case FollowUpStep::Kind::kStatic:
      return "static";
    case FollowUpStep::Kind::kReadBack:
      return "read back";
  }
  return "?";
}

bool FollowUpAssignedDevice(AccessLibrary& library, const std::string& address, const FollowUpSetup& setup,
                            const std::function<void(const FollowUpStep&)>& step,
                            const std::function<bool()>& stop) {
  const std::unique_ptr<DeviceIdentity> device =
      LookForDevice(library, DecodeUtf8(address), setup.discovery_port, setup.lookup_seconds, stop);
  if (!device) {
    step({FollowUpStep::Kind::kNotFound, false, address,
          "no answer to ListIdentity within " + std::to_string(setup.lookup_seconds) + " s"});
    return false;
  }
  step({FollowUpStep::Kind::kFound, true, address, EncodeUtf8(device->product_name.view())});
  const StaticSwitch result =
      SwitchToStaticConfiguration(LibrarySender(library, *device, setup.timeout_seconds));
  step({FollowUpStep::Kind::kStatic, result.accepted, address, result.answer});
  if (!result.read_back) return false;
  const InterfaceConfiguration& kept = result.read_back->configuration;
  const std::uint32_t method = result.read_back->control & cip::kConfigurationMethodMask;
  static const char* const kMethods[] = {"static", "BOOTP", "DHCP"};
  step({FollowUpStep::Kind::kReadBack, kept.address != 0, Dotted(kept.address),
        "mask " + Dotted(kept.mask) + ", gateway " + Dotted(kept.gateway) + ", configuration control " +
            (method < 3 ? std::string(kMethods[method]) : "method " + std::to_string(method))});
  return result.accepted && kept.address != 0;
}

}  // namespace quillmar
