// Fuzz target: ListIdentity reply datagrams and Identity items, each as a round trip: what
// decodes, encodes again, and that encoding decodes to the very same reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "bytes/byte_reader.h"
#include "eip/library/wire/encapsulation_header.h"
#include "eip/library/wire/identity_item.h"
#include "eip/library/wire/list_identity_reply.h"

using namespace quillmar::eip;
using quillmar::ByteReader;
using quillmar::ByteWriter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  if (auto reply = ListIdentityReply::decode(input)) {
    ByteReader headerReader(input);
    const auto header = EncapsulationHeader::decode(headerReader);
    if (!header) std::abort();
    for (const auto& item : reply->items) {
      if (item.productName.size() > 255) std::abort();
    }
    // Items of other types are dropped, so the bytes may differ; the reply may not.
    const auto again = reply->encode(*header);
    if (!again) std::abort();
    const auto decodedAgain = ListIdentityReply::decode(*again);
    if (!decodedAgain || decodedAgain->items != reply->items) std::abort();
  }
  // The item decoder on its own, on the raw input.
  if (auto item = IdentityItem::decode(input)) {
    ByteWriter writer;
    if (!item->encode(writer) || writer.size() > size) std::abort();
    const auto again = IdentityItem::decode(writer.data());
    if (!again || !(*again == *item)) std::abort();
  }
  return 0;
}
