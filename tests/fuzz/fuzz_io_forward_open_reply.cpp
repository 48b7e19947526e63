// Fuzz target: the originator's reading of a Forward Open answer (success or refusal data, socket address
// items).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "eip/library/wire/io_forward_open.h"
#include "eip/library/wire/socket_address_item.h"

using namespace quillmar::eip;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto success = IoForwardOpenSuccess::decode(bytes)) {
    // What was read is what encodes again, up to the reserved byte and anything past the reply.
    const auto again = success->encode();
    if (again.size() > size) std::abort();
    for (std::size_t i = 0; i < again.size(); ++i) {
      if (i != 25 && again[i] != data[i]) std::abort();
    }
  }
  IoForwardOpenFailure::decode(bytes);
  if (auto socket = SocketAddressItem::decode(bytes)) {
    if (socket->encode().size() != size) std::abort();
  }
  return 0;
}
