// Fuzz target: the simulator's connection paths (Forward Open, Large Forward Open, Forward Close,
// SendUnitData). The input is what a client sends on one TCP connection; every answer must be
// well-framed packets for the command they answer.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "bytes/byte_reader.h"
#include "eip/library/wire/encapsulation_header.h"
#include "tests/fuzz/fuzz_device_config.h"
#include "tools/simulator/connection_service.h"
#include "tools/simulator/encapsulation_service.h"

using namespace quillmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const simulator::SimulatorConfig config = [] {
    simulator::SimulatorConfig connected = fuzzing::fuzzDeviceConfig();
    connected.controller.connectedTagsOnly = true;
    connected.controller.staleConnectedAnswers = true;
    return connected;
  }();
  simulator::DeviceModel model(config);
  simulator::ConnectionService connections(model);
  std::atomic<std::uint32_t> nextSessionHandle{1};
  simulator::EncapsulationService service(model, nextSessionHandle, &connections, 1);

  ByteReader stream(std::span<const std::uint8_t>(data, size));
  while (stream.remaining() >= eip::EncapsulationHeader::kSize) {
    const auto header = eip::EncapsulationHeader::decode(stream);
    const auto body = stream.bytes(header->length);
    if (!stream.ok()) break;  // the connection would wait for the rest
    const simulator::ServiceStep step = service.answer(*header, body, {});
    ByteReader replies(step.reply);
    while (replies.remaining() > 0) {
      const auto replyHeader = eip::EncapsulationHeader::decode(replies);
      if (!replyHeader || replyHeader->command != header->command) std::abort();
      replies.skip(replyHeader->length);
      if (!replies.ok()) std::abort();
    }
    if (step.then != simulator::ServiceStep::Then::kContinue) break;
  }
  connections.expire(simulator::ConnectionService::Clock::now());
  return 0;
}
