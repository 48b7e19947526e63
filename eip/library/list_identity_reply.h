// Parser of one ListIdentity reply datagram into the identity items it carries.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "eip/library/identity_item.h"

namespace quillmar::eip {

struct ListIdentityReply {
  std::vector<IdentityItem> items;

  // nullopt when the datagram is not a well-formed ListIdentity reply: a short or lying
  // header, another command, a broken item list or a broken Identity item. Items of other
  // types are skipped.
  static std::optional<ListIdentityReply> decode(std::span<const std::uint8_t> datagram);
};

}  // namespace quillmar::eip
