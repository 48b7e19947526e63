// Fuzz target: the simulator's request path. The input is what a client sends on one TCP
// connection; every packet goes through the adapter's session handling and device model, and
// every answer must be a well-framed packet for the command it answers.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "bytes/byte_reader.h"
#include "eip/library/wire/encapsulation_header.h"
#include "tests/fuzz/fuzz_device_config.h"
#include "tools/simulator/encapsulation_service.h"

using namespace quillmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const simulator::SimulatorConfig config = fuzzing::fuzzDeviceConfig();
  simulator::DeviceModel model(config);
  std::atomic<std::uint32_t> nextSessionHandle{1};
  simulator::EncapsulationService service(model, nextSessionHandle);

  ByteReader stream(std::span<const std::uint8_t>(data, size));
  while (stream.remaining() >= eip::EncapsulationHeader::kSize) {
    const auto header = eip::EncapsulationHeader::decode(stream);
    const auto body = stream.bytes(header->length);
    if (!stream.ok()) break;  // the connection would wait for the rest
    const simulator::ServiceStep step = service.answer(*header, body, {});
    if (!step.reply.empty()) {
      const auto reply = eip::EncapsulationPacket::decode(step.reply);
      if (!reply || reply->header.command != header->command) std::abort();
    }
    if (step.then != simulator::ServiceStep::Then::kContinue) break;
  }
  return 0;
}
