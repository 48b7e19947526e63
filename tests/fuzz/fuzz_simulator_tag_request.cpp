// Fuzz target: the simulator's tag services. The input's first byte picks the service (Read Tag,
// Write Tag, their fragmented forms, or a Multiple Service Packet routed by Unconnected Send),
// the second the path's length in bytes; then the path and the request data. Every answer must
// encode, and a read that says it carried data must start it with a type.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "bytes/byte_writer.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/wire/multiple_service_packet.h"
#include "eip/library/wire/tag_request.h"
#include "tests/fuzz/fuzz_device_config.h"
#include "tools/simulator/device_model.h"

using namespace quillmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const simulator::SimulatorConfig config = fuzzing::fuzzDeviceConfig();
  if (size < 2) return 0;
  simulator::DeviceModel model(config);
  constexpr std::uint8_t kServices[] = {0x4C, 0x4D, 0x52, 0x53, cip::kMultipleServicePacket};
  const std::uint8_t service = kServices[data[0] % sizeof kServices];
  const std::size_t pathSize = std::min<std::size_t>(data[1] & 0xFE, size - 2);
  const std::span<const std::uint8_t> rest(data + 2, size - 2);

  eip::MessageRouterRequest inner;
  if (service == cip::kMultipleServicePacket) {
    inner.service = service;
    inner.path = eip::kMessageRouterPath.pack(eip::EPathPacking::kLogical8);
    inner.data.assign(rest.begin(), rest.end());
  } else {
    inner.service = service;
    inner.path.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(pathSize & ~std::size_t{1}));
    inner.data.assign(rest.begin() + static_cast<std::ptrdiff_t>(pathSize & ~std::size_t{1}), rest.end());
  }
  const auto embedded = inner.encode();
  if (!embedded) return 0;
  // Both ways in: directly to the model, and routed as the one request of an Unconnected Send.
  eip::MessageRouterRequest routed{cip::kUnconnectedSend,
                                   eip::kConnectionManagerPath.pack(eip::EPathPacking::kLogical8),
                                   eip::buildUnconnectedSendData(*embedded)};
  for (const eip::MessageRouterRequest* request : {&inner, &routed}) {
    const eip::MessageRouterResponse response = model.handle(*request);
    if (!response.encode()) std::abort();
    const bool read = service == 0x4C || service == 0x52;
    const bool carried =
        response.generalStatus == cip::kSuccess || response.generalStatus == cip::kPartialTransfer;
    if (read && carried && !response.data.empty() && response.data.size() < 2) std::abort();
  }
  return 0;
}
