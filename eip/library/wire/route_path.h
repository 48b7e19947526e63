// A route through a controller's ports (port, link address pairs) as the text names it and as port segments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::eip {

// One hop: out of `port` to the node at `link`, a slot number or (on a network port) an
// address text such as "10.1.2.3".
struct RouteHop {
  std::uint16_t port = 0;
  std::string link;  // decimal 0-255 for a one-byte link address, else any text up to 255 bytes
};

// `none` (no hop) is a route of its own: requests go straight to the adapter's Message Router
// and no Unconnected Send is used.
struct RoutePath {
  std::vector<RouteHop> hops;

  // "1,0", "1,3", "2,10.1.2.3,1,0" (port,link pairs) or "none". nullopt, with `why` filled,
  // for any other text.
  static std::optional<RoutePath> parse(std::string_view text, std::string* why = nullptr);
  static RoutePath slot(std::uint8_t slot) { return RoutePath{{RouteHop{1, std::to_string(slot)}}}; }
  static RoutePath backplaneSlotZero() { return slot(0); }

  bool none() const { return hops.empty(); }
  std::string text() const;

  // The port segments, an even number of bytes: a port below 15 in the segment byte, a larger
  // one as 0x0F and 16 bits; a link address of one byte after it, a longer one with the
  // extended-link flag (0x10), its length and the text, padded to a word. nullopt when a
  // port is 0 or a link address is longer than 255 bytes.
  std::optional<std::vector<std::uint8_t>> encode() const;
};

}  // namespace quillmar::eip
