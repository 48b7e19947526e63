// Reading path segments within the path's own bytes, so that a wrong size never reaches past it.
#include "core/trace_path_text.h"

#include <span>

namespace quillmar {

namespace {

constexpr std::uint8_t kSegmentTypeMask = 0xE0;
constexpr std::uint8_t kPortSegment = 0x00;
constexpr std::uint8_t kLogicalSegment = 0x20;
constexpr std::uint8_t kDataSegment = 0x80;
constexpr std::uint8_t kSimpleData = 0x80;
constexpr std::uint8_t kElectronicKey = 0x34;
constexpr std::uint8_t kExtendedLinkAddress = 0x10;
constexpr std::uint8_t kExtendedPort = 0x0F;

const char* LogicalName(std::uint8_t segment) {
  switch (segment & 0x1C) {
    case 0x00:
      return "class";
    case 0x04:
      return "instance";
    case 0x08:
      return "member";
    case 0x0C:
      return "connection point";
    case 0x10:
      return "attribute";
    case 0x18:
      return "service";
    default:
      return nullptr;
  }
}

// One segment from the path's reader; its text, or empty when the path cannot go on.
std::string ReadSegment(ByteReader& path, std::string& why, TracePath& found) {
  const std::uint8_t segment = path.u8();
  if ((segment & kSegmentTypeMask) == kPortSegment) {
    std::uint32_t port = segment & kExtendedPort;
    std::size_t link_size = 1;
    if (segment & kExtendedLinkAddress) link_size = path.u8();
    if (port == kExtendedPort) port = path.u16le();
    const std::span<const std::uint8_t> link = path.bytes(link_size);
    if (!path.ok()) {
      why = "port segment cut short";
      return {};
    }
    // A segment whose link address leaves it odd is padded to a word.
    if ((segment & kExtendedLinkAddress) && (link_size % 2) == 1) path.skip(1);
    if (!path.ok()) {
      why = "port segment cut short";
      return {};
    }
    std::string address;
    if (link_size == 1) {
      address = std::to_string(link[0]);
    } else {
      address.assign(link.begin(), link.end());  // an IP address as text, by the standard
      for (char& c : address)
        if (c < 0x20 || c > 0x7E) c = '.';
    }
    return "port " + std::to_string(port) + " address " + address;
  }
  if (segment == kElectronicKey) {
    const std::uint8_t format = path.u8();
    const std::uint16_t vendor = path.u16le();
    const std::uint16_t type = path.u16le();
    const std::uint16_t product = path.u16le();
    const std::uint8_t major = path.u8();
    const std::uint8_t minor = path.u8();
    if (!path.ok() || format != 4) {
      why = "electronic key cut short or not of format 4";
      return {};
    }
    return "key vendor " + std::to_string(vendor) + " type " + std::to_string(type) + " product " +
           std::to_string(product) + " revision " + std::to_string(major & 0x7F) + "." +
           std::to_string(minor);
  }
  if ((segment & kSegmentTypeMask) == kLogicalSegment) {
    const char* name = LogicalName(segment);
    std::uint32_t value = 0;
    switch (segment & 0x03) {
      case 0:
        value = path.u8();
        break;
      case 1:
        path.skip(1);
        value = path.u16le();
        break;
      case 2:
        path.skip(1);
        value = path.u32le();
        break;
      default:
        name = nullptr;
    }
    if (name == nullptr || !path.ok()) {
      why = "logical segment " + TraceHex(segment, 2) + " not known or cut short";
      return {};
    }
    if ((segment & 0x1C) == 0x00 && !found.class_id) found.class_id = value;
    if ((segment & 0x1C) == 0x04 && !found.instance_id) found.instance_id = value;
    const bool hex = (segment & 0x1C) == 0x00;
    return std::string(name) + " " + (hex ? TraceHex(value, 2) : std::to_string(value));
  }
  if (segment == cip::kAnsiExtendedSymbol) {
    const std::uint8_t length = path.u8();
    const std::span<const std::uint8_t> name = path.bytes(length);
    if (length % 2 != 0) path.skip(1);
    if (!path.ok()) {
      why = "symbol cut short";
      return {};
    }
    std::string text(name.begin(), name.end());
    for (char& c : text)
      if (c < 0x20 || c > 0x7E) c = '.';
    return "\"" + text + "\"";
  }
  if (segment == kSimpleData) {
    const std::uint8_t words = path.u8();
    path.skip(words * 2u);
    if (!path.ok()) {
      why = "data segment cut short";
      return {};
    }
    return "data " + std::to_string(words) + " words";
  }
  why = (segment & kSegmentTypeMask) == kDataSegment ? "data segment " + TraceHex(segment, 2) + " not known"
                                                     : "segment " + TraceHex(segment, 2) + " not known";
  return {};
}

}  // namespace

TracePath ReadTracePath(TraceFieldReader& in, std::size_t size, const char* name) {
  TracePath result;
  const std::size_t at = in.offset();
  const std::span<const std::uint8_t> bytes = in.Peek(size, name);
  if (bytes.size() != size) {
    result.text = "(malformed)";
    return result;
  }
  ByteReader path(bytes);
  std::string& text = result.text;
  std::string why;
  while (!path.atEnd()) {
    const std::size_t from = path.position();
    const std::string segment = ReadSegment(path, why, result);
    if (segment.empty()) break;
    in.Add(at + from, path.position() - from, name, segment);
    text += (text.empty() ? "" : ", ") + segment;
  }
  if (!why.empty()) {
    in.Skip(path.position());
    in.Malformed(std::string(name) + ": " + why);
    text += (text.empty() ? "" : ", ") + std::string("(malformed)");
    return result;
  }
  in.Skip(size);
  return result;
}

}  // namespace quillmar
