// Decoding a BOOTP/DHCP request through the bounds-checked byte reader.
#include "dhcp/dhcp_request.h"

#include <algorithm>

#include "bytes/byte_reader.h"
#include "dhcp/dhcp_codes.h"

namespace quillmar::dhcp {
namespace {

std::string Text(std::span<const std::uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

std::optional<std::uint32_t> AddressOption(std::span<const std::uint8_t> value) {
  if (value.size() != 4) return std::nullopt;
  ByteReader reader(value);
  return reader.u32be();
}

// One option into the request, or an error naming the option that is malformed.
std::string ApplyOption(std::uint8_t code, std::span<const std::uint8_t> value, DhcpRequest& request) {
  switch (static_cast<Option>(code)) {
    case Option::kMessageType:
      if (value.size() != 1) return "option 53 should be 1 byte long but is " + std::to_string(value.size());
      request.message_type = value[0];
      break;
    case Option::kRequestedAddress:
      request.requested_address = AddressOption(value);
      if (!request.requested_address)
        return "option 50 should be 4 bytes long but is " + std::to_string(value.size());
      break;
    case Option::kServerIdentifier:
      request.server_identifier = AddressOption(value);
      if (!request.server_identifier)
        return "option 54 should be 4 bytes long but is " + std::to_string(value.size());
      break;
    case Option::kVendorClass:
      request.vendor_class = Text(value);
      break;
    case Option::kHostName:
      request.host_name = Text(value);
      break;
    case Option::kClientIdentifier:
      request.client_identifier.assign(value.begin(), value.end());
      break;
    case Option::kParameterList:
      request.parameter_list.assign(value.begin(), value.end());
      break;
    default:
      break;  // options the server does not act on are passed over
  }
  return {};
}

}  // namespace

DhcpRequestDecoding DecodeDhcpRequest(std::span<const std::uint8_t> datagram) {
  const auto refuse = [](std::string why) { return DhcpRequestDecoding{std::nullopt, std::move(why)}; };
  if (datagram.size() < kFixedLength) {
    return refuse("a request should be at least " + std::to_string(kFixedLength) + " bytes long but is " +
                  std::to_string(datagram.size()));
  }
  ByteReader reader(datagram);
  DhcpRequest request;
  const std::uint8_t op = reader.u8();
  const std::uint8_t hardware_type = reader.u8();
  const std::uint8_t hardware_length = reader.u8();
  reader.skip(1);  // hops
  request.transaction = reader.u32be();
  reader.skip(2);  // secs
  request.flags = reader.u16be();
  request.client_address = reader.u32be();
  reader.skip(4);  // yiaddr
  reader.skip(4);  // siaddr
  request.relay_address = reader.u32be();
  const auto hardware = reader.bytes(kHardwareAddressField);
  reader.skip(kServerNameField + kBootFileField);
  if (!reader.ok()) return refuse("the fixed part of the request is cut short");
  if (op != kBootRequest) return refuse("op should be 1 (BOOTREQUEST) but is " + std::to_string(op));
  if (hardware_type != kHardwareEthernet || hardware_length != kEthernetAddressLength) {
    return refuse("hardware should be Ethernet (type 1, length 6) but is type " +
                  std::to_string(hardware_type) + ", length " + std::to_string(hardware_length));
  }
  std::copy_n(hardware.begin(), request.mac.size(), request.mac.begin());

  if (reader.remaining() < 4) return DhcpRequestDecoding{request, {}};
  ByteReader cookie_reader(datagram.subspan(reader.position(), 4));
  if (cookie_reader.u32be() != kMagicCookie) return DhcpRequestDecoding{request, {}};
  reader.skip(4);
  request.has_cookie = true;
  while (!reader.atEnd()) {
    const std::uint8_t code = reader.u8();
    if (code == static_cast<std::uint8_t>(Option::kPad)) continue;
    if (code == static_cast<std::uint8_t>(Option::kEnd)) break;
    const std::uint8_t length = reader.u8();
    const auto value = reader.bytes(length);
    if (!reader.ok()) {
      return refuse("option " + std::to_string(code) + " should hold " + std::to_string(length) +
                    " bytes but the request ends first");
    }
    if (std::string error = ApplyOption(code, value, request); !error.empty()) return refuse(error);
  }
  return DhcpRequestDecoding{request, {}};
}

}  // namespace quillmar::dhcp
