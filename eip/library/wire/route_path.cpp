// Reading route texts and packing them as port segments.
#include "eip/library/wire/route_path.h"

#include <charconv>

#include "bytes/byte_writer.h"

namespace quillmar::eip {

namespace {

constexpr std::uint8_t kExtendedLinkFlag = 0x10;
constexpr std::uint8_t kWidePort = 0x0F;  // the port number follows in 16 bits

std::optional<unsigned> decimal(std::string_view text, unsigned maximum) {
  unsigned value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value > maximum) return std::nullopt;
  return value;
}

std::vector<std::string_view> fields(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return parts;
    start = comma + 1;
  }
}

bool refuse(std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
  return false;
}

}  // namespace

std::optional<RoutePath> RoutePath::parse(std::string_view text, std::string* why) {
  if (text == "none") return RoutePath{};
  const std::vector<std::string_view> parts = fields(text);
  if (parts.size() % 2 != 0) {
    refuse(why, "a route is port,link pairs or none: \"" + std::string(text) + "\"");
    return std::nullopt;
  }
  RoutePath route;
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    const auto port = decimal(parts[i], 0xFFFF);
    if (!port || *port == 0) {
      refuse(why, "route port \"" + std::string(parts[i]) + "\" is no port number 1-65535");
      return std::nullopt;
    }
    const std::string_view link = parts[i + 1];
    if (link.empty() || link.size() > 0xFF) {
      refuse(why, "route link after port " + std::to_string(*port) + " is empty or too long");
      return std::nullopt;
    }
    route.hops.push_back(RouteHop{static_cast<std::uint16_t>(*port), std::string(link)});
  }
  return route;
}

std::string RoutePath::text() const {
  if (none()) return "none";
  std::string out;
  for (const RouteHop& hop : hops) {
    if (!out.empty()) out += ',';
    out += std::to_string(hop.port) + ',' + hop.link;
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> RoutePath::encode() const {
  ByteWriter writer;
  for (const RouteHop& hop : hops) {
    if (hop.port == 0 || hop.link.empty() || hop.link.size() > 0xFF) return std::nullopt;
    const auto slot = decimal(hop.link, 0xFF);
    const std::uint8_t flag = slot ? 0 : kExtendedLinkFlag;
    const bool widePort = hop.port >= kWidePort;
    writer.u8(static_cast<std::uint8_t>(flag | (widePort ? kWidePort : hop.port)));
    if (!slot) writer.u8(static_cast<std::uint8_t>(hop.link.size()));
    if (widePort) writer.u16le(hop.port);
    if (slot) {
      writer.u8(static_cast<std::uint8_t>(*slot));
    } else {
      writer.text(hop.link);
    }
    if (writer.data().size() % 2 != 0) writer.u8(0x00);
  }
  return writer.take();
}

}  // namespace quillmar::eip
