// The key;value text that describes discovered devices to the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "eip/library/wire/identity_item.h"

namespace quillmar::eip {

// What a line feed or carriage return inside a product name is written as: the Unicode
// control pictures U+240A and U+240D in UTF-8. A raw line break would end the name's line
// early and let a device write lines of its own into the text; the pictures keep the text at
// ten lines per item and still show the user that the name held a line break.
inline constexpr std::string_view kLineFeedPicture = "\xE2\x90\x8A";
inline constexpr std::string_view kCarriageReturnPicture = "\xE2\x90\x8D";

// The name's bytes as received, except line feeds and carriage returns (see above).
std::string productNameForText(std::string_view name);

// Ten lines per item in the given order, each "key;value" ended by one line feed.
std::string formatDiscoveryText(const std::vector<IdentityItem>& items);

// The key of the line that says how many devices a discovery text leaves out. Readers that
// know only the device keys ignore it.
inline constexpr std::string_view kLeftOutKey = "devices.left_out";

// The key of the line that follows a device's ten lines when the device is read somewhere
// else than the socket address it advertises (a host asked through a gateway that forwards a
// port): the advertised address and port, "a.b.c.d:port". Readers that do not know it ignore it.
inline constexpr std::string_view kAdvertisedKey = "device.advertised";

// The line "device.advertised;a.b.c.d:port" with its line feed.
std::string advertisedLine(std::uint32_t address, std::uint16_t port);

// The discovery text within `capacity` bytes: every item when all fit (and `alreadyLeftOut`
// is 0); otherwise the items that fit, in order, and one last line "devices.left_out;N" with
// the number of items cut here plus `alreadyLeftOut`. Empty when not even that line fits.
// `extraLines` (none, or one text per item, each empty or whole lines) follow their item's
// ten lines and are kept or cut with it.
std::optional<std::string> formatDiscoveryText(const std::vector<IdentityItem>& items, std::size_t capacity,
                                               std::size_t alreadyLeftOut,
                                               std::span<const std::string> extraLines = {});

}  // namespace quillmar::eip
