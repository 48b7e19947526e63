// Fuzz target: the simulator's Multiple Service Packet path. The input is the packet's data (the
// service list) as a client sends it to the Message Router; every answer must encode, and an
// answer that says the services were carried out must hold one answer per service.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "eip/library/codes/cip_codes.h"
#include "eip/library/wire/message_router_request.h"
#include "eip/library/wire/multiple_service_packet.h"
#include "tests/fuzz/fuzz_device_config.h"
#include "tools/simulator/device_model.h"

using namespace quillmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const simulator::SimulatorConfig config = fuzzing::fuzzDeviceConfig();
  simulator::DeviceModel model(config);
  eip::MessageRouterRequest request;
  request.service = cip::kMultipleServicePacket;
  request.path = eip::kMessageRouterPath.pack(eip::EPathPacking::kLogical8);
  request.data.assign(data, data + size);
  const eip::MessageRouterResponse response = model.handle(request);
  if (!response.encode()) std::abort();
  if (response.generalStatus == cip::kSuccess || response.generalStatus == cip::kEmbeddedServiceError) {
    const auto asked = eip::decodeMultipleServiceData(request.data);
    const auto answered = eip::decodeMultipleServiceData(response.data);
    if (!asked || !answered || asked->size() != answered->size()) std::abort();
  }
  return 0;
}
