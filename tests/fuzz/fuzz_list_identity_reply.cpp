// Fuzz target: ListIdentity reply datagrams and the Identity items inside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "eip/library/identity_item.h"
#include "eip/library/list_identity_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  auto reply = quillmar::eip::ListIdentityReply::decode(input);
  if (reply) {
    for (const auto& item : reply->items) {
      if (item.productName.size() > 255) std::abort();
    }
  }
  // The item decoder on its own, on the raw input.
  auto item = quillmar::eip::IdentityItem::decode(input);
  if (item) {
    quillmar::eip::ByteWriter writer;
    if (!item->encode(writer) || writer.size() > size) std::abort();
  }
  return 0;
}
