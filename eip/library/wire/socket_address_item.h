// The socket address info items of a Forward Open (0x8000 O->T, 0x8001 T->O): where I/O datagrams go.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillmar::eip {

// Unlike the rest of CIP these fields are in network byte order, as in a BSD sockaddr_in:
// family (2), port, address, eight zero bytes. Port and address are kept in host order here.
struct SocketAddressItem {
  std::uint16_t port = 0;
  std::uint32_t address = 0;

  std::vector<std::uint8_t> encode() const;
  // Fails unless the item is exactly 16 bytes of family 2 (AF_INET).
  static std::optional<SocketAddressItem> decode(std::span<const std::uint8_t> data);
};

}  // namespace quillmar::eip
