// Parser of one ListIdentity reply datagram into the identity items it carries.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "eip/library/wire/encapsulation_header.h"
#include "eip/library/wire/identity_item.h"

namespace quillmar::eip {

struct ListIdentityReply {
  std::vector<IdentityItem> items;

  // nullopt when the datagram is not a well-formed ListIdentity reply: a short or lying
  // header, another command, a broken item list or a broken Identity item. Items of other
  // types are skipped.
  static std::optional<ListIdentityReply> decode(std::span<const std::uint8_t> datagram);
  // The reply datagram answering `request` (its header is echoed, as devices do), or
  // nullopt when a name is longer than 255 bytes or the items do not fit one packet.
  std::optional<std::vector<std::uint8_t>> encode(const EncapsulationHeader& request) const;
};

}  // namespace quillmar::eip
