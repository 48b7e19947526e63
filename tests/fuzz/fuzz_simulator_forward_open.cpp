// Fuzz target: the simulated adapter's Forward Open and Forward Close path with any request data and items.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "bytes/byte_reader.h"
#include "eip/library/wire/common_packet_format.h"
#include "tools/simulator/io_adapter.h"

using namespace quillmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const simulator::IoAdapterConfig config = [] {
    simulator::IoAdapterConfig io;
    for (const char* assembly : {"100:8", "150:4", "198:0"})
      simulator::applyIoOption("--assembly", assembly, io);
    simulator::applyIoOption("--connection-point", "exclusive-owner:150:100", io);
    simulator::applyIoOption("--connection-point", "input-only:198:100", io);
    simulator::applyIoOption("--connection-point", "listen-only:198:100", io);
    return io;
  }();
  // No socket: the adapter is not started, so nothing is sent anywhere.
  simulator::IoAdapter adapter(config, 0x7F000001);
  ByteReader reader(std::span<const std::uint8_t>(data, size));
  // First byte: the service; then the data, with the rest read as the items of the packet.
  const std::uint8_t service = reader.u8();
  const std::size_t dataSize = reader.u8();
  const auto requestData = reader.bytes(std::min(dataSize, reader.remaining()));
  eip::MessageRouterRequest request{
      .service = service, .path = {0x20, 0x06, 0x24, 0x01}, .data = {requestData.begin(), requestData.end()}};
  const auto items = eip::CommonPacketFormat::decode(reader).value_or(eip::CommonPacketFormat{});
  std::vector<eip::CpfItem> replyItems;
  if (auto response = adapter.handle(request, items, 0x7F000002, replyItems)) {
    if ((response->replyService & 0x7F) != service) std::abort();
  }
  return 0;
}
