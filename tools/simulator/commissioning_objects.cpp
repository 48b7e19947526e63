// Answers of the simulated commissioning objects, each through one reply helper.
#include "tools/simulator/commissioning_objects.h"

#include <algorithm>
#include <numeric>

#include "bytes/byte_reader.h"
#include "bytes/byte_writer.h"
#include "eip/library/codes/cip_codes.h"
#include "eip/library/codes/commissioning_codes.h"
#include "tools/simulator/router_answer.h"

namespace quillmar::simulator {

using namespace cip;

namespace {

// A CIP STRING: UINT length, the characters, a pad byte to an even length.
void writeString(ByteWriter& writer, const std::string& text) {
  writer.u16le(static_cast<std::uint16_t>(text.size()));
  writer.text(text);
  if (text.size() % 2 != 0) writer.u8(0);
}

// Reads a STRING of at most `limit` characters that ends the data (pad byte allowed).
std::optional<std::string> readString(ByteReader& reader, std::size_t limit) {
  const std::uint16_t length = reader.u16le();
  const auto bytes = reader.bytes(length);
  if (!reader.ok() || length > limit) return std::nullopt;
  if (length % 2 != 0 && reader.remaining() == 1) reader.u8();
  if (!reader.atEnd()) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

CommissioningObjects::CommissioningObjects(CommissioningConfig config)
    : initial_(config), current_(std::move(config)) {
  if (current_.needsReset) current_.capability |= kCapabilityChangeNeedsReset;
  initial_.capability = current_.capability;
}

std::optional<eip::MessageRouterResponse> CommissioningObjects::handle(
    std::uint8_t service, std::uint16_t classId, std::uint16_t instanceId,
    std::optional<std::uint16_t> attributeId, std::span<const std::uint8_t> data) {
  ++requests_;
  if (classId == kIdentityClass && instanceId == 1 && service == kResetService) return reset(data);
  if (classId == kFileClass && current_.edsFile) {
    if (instanceId != kEdsFileInstance) return answer(service, kObjectDoesNotExist);
    return file(service, data);
  }
  if (instanceId != 1) return std::nullopt;
  if (classId == kTcpIpInterfaceClass) return tcpIp(service, attributeId.value_or(0), data);
  if ((classId == kEthernetLinkClass || classId == kConnectionManagerClass) &&
      service == kGetAttributeSingle) {
    return counters(classId, attributeId.value_or(0));
  }
  return std::nullopt;
}

eip::MessageRouterResponse CommissioningObjects::tcpIp(std::uint8_t service, std::uint16_t attributeId,
                                                       std::span<const std::uint8_t> data) {
  if (service == kSetAttributeSingle) return setTcpIp(attributeId, data);
  if (service != kGetAttributeSingle) return answer(service, kServiceNotSupported);
  ByteWriter writer;
  switch (attributeId) {
    case kTcpIpStatus:
      writer.u32le(1u | (pending_ ? kStatusConfigurationPending : 0u));
      break;
    case kTcpIpConfigurationCapability:
      writer.u32le(current_.capability);
      break;
    case kTcpIpConfigurationControl:
      writer.u32le(current_.control);
      break;
    case 4:  // physical link object: path to Ethernet Link instance 1
      writer.u16le(2);
      writer.u8(0x20);
      writer.u8(0xF6);
      writer.u8(0x24);
      writer.u8(0x01);
      break;
    case kTcpIpInterfaceConfiguration:
      writer.u32le(current_.address);
      writer.u32le(current_.mask);
      writer.u32le(current_.gateway);
      writer.u32le(current_.nameServer);
      writer.u32le(current_.nameServer2);
      writeString(writer, current_.domain);
      break;
    case kTcpIpHostName:
      writeString(writer, current_.hostName);
      break;
    case kTcpIpInactivityTimeout:
      writer.u16le(current_.inactivityTimeout);
      break;
    default:
      return answer(service, kAttributeNotSupported);
  }
  return answer(service, kSuccess, writer.take());
}

eip::MessageRouterResponse CommissioningObjects::setTcpIp(std::uint16_t attributeId,
                                                          std::span<const std::uint8_t> data) {
  const std::uint8_t service = kSetAttributeSingle;
  const bool configurable = attributeId == kTcpIpConfigurationControl ||
                            attributeId == kTcpIpInterfaceConfiguration || attributeId == kTcpIpHostName;
  if (attributeId == kTcpIpInactivityTimeout) {
    ByteReader reader(data);
    const std::uint16_t seconds = reader.u16le();
    if (!reader.ok()) return answer(service, kNotEnoughData);
    if (!reader.atEnd()) return answer(service, kTooMuchData);
    current_.inactivityTimeout = seconds;
    return answer(service, kSuccess);
  }
  if (!configurable) {
    return answer(service,
                  attributeId >= 1 && attributeId <= 6 ? kAttributeNotSettable : kAttributeNotSupported);
  }
  if (!current_.settable || (current_.capability & kCapabilityConfigurationSettable) == 0) {
    return answer(service, kAttributeNotSettable);
  }
  ByteReader reader(data);
  if (attributeId == kTcpIpConfigurationControl) {
    const std::uint32_t control = reader.u32le();
    if (!reader.ok()) return answer(service, kNotEnoughData);
    if (!reader.atEnd()) return answer(service, kTooMuchData);
    const std::uint32_t method = control & kConfigurationMethodMask;
    const bool offered = method == kMethodStatic ||
                         (method == kMethodBootp && (current_.capability & kCapabilityBootpClient)) ||
                         (method == kMethodDhcp && (current_.capability & kCapabilityDhcpClient));
    if (!offered || (control & ~0x1Fu) != 0) return answer(service, kInvalidAttributeValue);
    current_.control = control;
  } else if (attributeId == kTcpIpInterfaceConfiguration) {
    CommissioningConfig next = current_;
    next.address = reader.u32le();
    next.mask = reader.u32le();
    next.gateway = reader.u32le();
    next.nameServer = reader.u32le();
    next.nameServer2 = reader.u32le();
    if (!reader.ok()) return answer(service, kNotEnoughData);
    const auto domain = readString(reader, 48);
    if (!domain) return answer(service, kInvalidAttributeValue);
    const std::uint8_t first = static_cast<std::uint8_t>(next.address >> 24);
    if (next.address == 0 || first >= 224) return answer(service, kInvalidAttributeValue);
    next.domain = *domain;
    current_ = next;
  } else {
    const auto name = readString(reader, 64);
    if (!name) return answer(service, kInvalidAttributeValue);
    current_.hostName = *name;
  }
  if (current_.capability & kCapabilityChangeNeedsReset) pending_ = true;
  return answer(service, kSuccess);
}

eip::MessageRouterResponse CommissioningObjects::reset(std::span<const std::uint8_t> data) {
  const std::uint8_t service = kResetService;
  if (data.size() > 1) return answer(service, kTooMuchData);
  const std::uint8_t type = data.empty() ? kResetPowerCycle : data[0];
  if (current_.resetTypes.count(type) == 0) return answer(service, kInvalidParameter);
  resets_.push_back(type);
  pending_ = false;
  nextTransfer_.reset();
  if (type == kResetOutOfBox) {
    const auto files = current_.edsFile;
    current_ = initial_;
    current_.edsFile = files;
  } else if (type == kResetOutOfBoxKeepCommunication) {
    current_.hostName = initial_.hostName;
  }
  return answer(service, kSuccess);
}

eip::MessageRouterResponse CommissioningObjects::file(std::uint8_t service,
                                                      std::span<const std::uint8_t> data) {
  const std::vector<std::uint8_t>& bytes = *current_.edsFile;
  ByteReader reader(data);
  if (service == kInitiateUploadService) {
    const std::uint8_t maximum = reader.u8();
    if (!reader.ok()) return answer(service, kNotEnoughData);
    if (maximum == 0) return answer(service, kInvalidParameter);
    transferSize_ = std::min<std::uint8_t>(maximum, 200);
    nextTransfer_ = 0;
    ByteWriter writer;
    writer.u32le(static_cast<std::uint32_t>(bytes.size()));
    writer.u8(transferSize_);
    return answer(service, kSuccess, writer.take());
  }
  if (service != kUploadTransferService) return answer(service, kServiceNotSupported);
  const std::uint8_t number = reader.u8();
  if (!reader.ok()) return answer(service, kNotEnoughData);
  if (!nextTransfer_) return answer(service, kObjectStateConflict);
  // The same number again repeats the last packet (its answer was lost); any other is refused.
  if (number != *nextTransfer_ && static_cast<std::uint8_t>(number + 1) != *nextTransfer_) {
    return answer(service, kInvalidParameter);
  }
  const std::size_t offset = static_cast<std::size_t>(number) * transferSize_;
  // XXX: a transfer number is one byte, so the simulated file holds at most 256 packets.
  if (offset > bytes.size()) return answer(service, kInvalidParameter);
  const std::size_t length = std::min<std::size_t>(transferSize_, bytes.size() - offset);
  const bool first = number == 0;
  const bool last = offset + length == bytes.size();
  ByteWriter writer;
  writer.u8(number);
  writer.u8(first && last ? kTransferFirstAndLast
            : first       ? kTransferFirst
            : last        ? kTransferLast
                          : kTransferMiddle);
  writer.bytes(std::span(bytes).subspan(offset, length));
  if (last) {
    const auto sum = std::accumulate(
        bytes.begin(), bytes.end(), std::uint16_t{0},
        [](std::uint16_t total, std::uint8_t b) { return static_cast<std::uint16_t>(total + b); });
    writer.u16le(static_cast<std::uint16_t>(-sum));
  }
  nextTransfer_ = static_cast<std::uint8_t>(number + 1);
  return answer(service, kSuccess, writer.take());
}

eip::MessageRouterResponse CommissioningObjects::counters(std::uint16_t classId, std::uint16_t attributeId) {
  const std::uint8_t service = kGetAttributeSingle;
  ByteWriter writer;
  if (classId == kConnectionManagerClass) {
    if (attributeId < 1 || attributeId > kConnectionManagerCounterCount)
      return answer(service, kAttributeNotSupported);
    // Open requests count every request seen; the rejects and time-outs stay small.
    const std::uint16_t values[] = {static_cast<std::uint16_t>(requests_), 0, 1, 0, 2, 0, 0, 3};
    writer.u16le(values[attributeId - 1]);
    return answer(service, kSuccess, writer.take());
  }
  switch (attributeId) {
    case kLinkInterfaceSpeed:
      writer.u32le(current_.linkSpeed);
      break;
    case kLinkInterfaceFlags:
      writer.u32le(current_.linkFlags);
      break;
    case kLinkInterfaceCounters:
      for (std::uint32_t i = 0; i < 11; ++i) writer.u32le(i == 0 || i == 6 ? requests_ * 64 : i == 4 ? 2 : 0);
      break;
    case kLinkMediaCounters:
      for (std::uint32_t i = 0; i < 12; ++i) writer.u32le(i == 1 ? 5 : 0);
      break;
    default:
      return answer(service, kAttributeNotSupported);
  }
  return answer(service, kSuccess, writer.take());
}

}  // namespace quillmar::simulator
