// Decoding traced packets field by field with their offsets, from the shared code tables.
#include "core/trace_decoding.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "bytes/byte_reader.h"
#include "endpoint/ipv4_endpoint.h"

namespace quillmar {

namespace {

std::string Joined(const std::vector<std::string>& parts, const char* between) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : between) + part;
  return text;
}

// The list's one-line texts: the message's own service and status, then what it carries.
void Summarise(const CipMessageSummary& message, DecodedTrace& trace) {
  std::vector<std::string> services, statuses;
  for (const EmbeddedCipMessage& inner : message.embedded) {
    services.push_back(inner.path.empty() ? inner.service : inner.service + " " + inner.path);
    if (!inner.status.empty()) statuses.push_back(inner.status);
  }
  trace.service = message.service;
  // A reply's parts answer in the request's order: their statuses say what the services did.
  if (message.status.empty() && !services.empty()) trace.service += ": " + Joined(services, "; ");
  if (!message.route.empty()) trace.service += " via " + message.route;
  if (trace.status.empty()) {
    trace.status = message.status;
    if (!statuses.empty()) trace.status += " (" + Joined(statuses, ", ") + ")";
  }
}

void ReadMessageItem(TraceFieldReader& in, std::size_t size, DecodedTrace& trace) {
  const std::span<const std::uint8_t> bytes = in.Peek(size, "Item data");
  if (bytes.size() != size) return;
  TraceFieldReader message(bytes, in.offset(), trace.fields, in.depth());
  trace.message = ReadCipMessage(message);
  Summarise(trace.message, trace);
  in.Skip(size);
}

void ReadSocketAddress(TraceFieldReader& in, std::size_t size) {
  const std::span<const std::uint8_t> bytes = in.Peek(size, "Socket address");
  if (bytes.size() != size) return;
  ByteReader address(bytes);
  const std::uint16_t family = address.u16be();
  const std::uint16_t port = address.u16be();
  const std::uint32_t ip = address.u32be();
  if (size != 16 || !address.ok()) {
    in.Bytes("Item data", size);
    return;
  }
  in.Add(
      in.offset(), size, "Socket address",
      "family " + std::to_string(family) + ", " + FormatIpv4Endpoint(ip, static_cast<std::uint16_t>(port)));
  in.Skip(size);
}

// An item's type and length, when the packet holds the whole item.
std::optional<std::pair<std::uint32_t, std::uint32_t>> ReadItemHeader(TraceFieldReader& in) {
  const std::uint32_t type = in.Field("Item type", 2, cip::kCpfItemTexts);
  const std::uint32_t size = in.Count("Item length", 2, "bytes");
  if (!in.ok()) return std::nullopt;
  if (!in.Has(size)) {
    in.Malformed("item of " + std::to_string(size) + " bytes, " + std::to_string(in.remaining()) + " there");
    return std::nullopt;
  }
  return std::pair{type, size};
}

void ReadItems(TraceFieldReader& in, DecodedTrace& trace) {
  const std::uint32_t count = in.Count("Item count", 2);
  for (std::uint32_t item = 0; item < count && in.ok(); ++item) {
    const auto header = ReadItemHeader(in);
    if (!header) break;
    const auto [type, size] = *header;
    using cip::CpfItemType;
    if (size == 0) continue;
    if (type == static_cast<std::uint32_t>(CpfItemType::kUnconnectedData)) {
      ReadMessageItem(in, size, trace);
    } else if (type == static_cast<std::uint32_t>(CpfItemType::kConnectedData) && size >= 2) {
      in.Count("Sequence count", 2);
      ReadMessageItem(in, size - 2, trace);
    } else if (type == static_cast<std::uint32_t>(CpfItemType::kConnectedAddress) && size == 4) {
      in.Field("Connection ID", 4);
    } else if (type == static_cast<std::uint32_t>(CpfItemType::kSocketAddressInfoOToT) ||
               type == static_cast<std::uint32_t>(CpfItemType::kSocketAddressInfoTToO)) {
      ReadSocketAddress(in, size);
    } else {
      in.Bytes("Item data", size);
    }
  }
}

// A class 1 I/O datagram has no encapsulation header: two items, the sequenced address item
// first. No encapsulation command is 0x0002, so its first four bytes tell it apart.
bool IsIoDatagram(std::span<const std::uint8_t> bytes) {
  constexpr auto kSequenced = static_cast<std::uint16_t>(cip::CpfItemType::kSequencedAddress);
  return bytes.size() >= 4 && bytes[0] == 0x02 && bytes[1] == 0x00 && bytes[2] == (kSequenced & 0xFF) &&
         bytes[3] == (kSequenced >> 8);
}

DecodedTrace DecodeIoDatagram(std::span<const std::uint8_t> bytes) {
  DecodedTrace trace;
  trace.command = "I/O (class 1)";
  TraceFieldReader in(bytes, 0, trace.fields);
  const std::uint32_t count = in.Count("Item count", 2);
  for (std::uint32_t item = 0; item < count && in.ok(); ++item) {
    const auto header = ReadItemHeader(in);
    if (!header) break;
    const auto [type, size] = *header;
    using cip::CpfItemType;
    if (type == static_cast<std::uint32_t>(CpfItemType::kSequencedAddress) && size == 8) {
      in.Field("Connection ID", 4);
      in.Count("Encapsulation sequence number", 4);
    } else if (type == static_cast<std::uint32_t>(CpfItemType::kConnectedData) && size >= 2) {
      in.Count("Sequence count", 2);
      in.Bytes("I/O data", size - 2);
    } else if (size > 0) {
      in.Bytes("Item data", size);
    }
  }
  if (in.remaining() > 0) in.Bytes("Further data", in.remaining());
  if (!in.ok()) trace.complete = false;
  return trace;
}

}  // namespace

DecodedTrace DecodeTracedPacket(std::span<const std::uint8_t> bytes, bool sent) {
  if (IsIoDatagram(bytes)) return DecodeIoDatagram(bytes);
  DecodedTrace trace;
  TraceFieldReader in(bytes, 0, trace.fields);
  const std::uint32_t command = in.Field("Encapsulation command", 2, cip::kEncapsulationCommandTexts);
  trace.command_code = static_cast<std::uint16_t>(command);
  if (in.ok()) trace.command = cip::codeText(cip::kEncapsulationCommandTexts, command);
  const std::uint32_t length = in.Count("Encapsulation length", 2, "bytes");
  trace.session = in.Field("Session handle", 4);
  const std::size_t status_at = in.offset();
  const std::uint32_t status = in.Number(4, "Encapsulation status");
  if (in.ok()) {
    in.Add(status_at, 4, "Encapsulation status",
           TraceHex(status, 8) + " " + cip::encapsulationStatusText(status));
    if (status != 0) trace.status = TraceHex(status, 4) + " " + cip::encapsulationStatusText(status);
  }
  const std::span<const std::uint8_t> context = in.Peek(8, "Sender context");
  for (std::size_t i = 0; i < context.size(); ++i)
    trace.sender_context |= static_cast<std::uint64_t>(context[i]) << (8 * i);
  in.Bytes("Sender context", 8);
  in.Field("Options", 4);
  if (!in.ok()) {
    trace.complete = false;
    return trace;
  }
  if (in.remaining() != length) trace.complete = false;

  using cip::EncapsulationCommand;
  const auto is = [command](EncapsulationCommand named) {
    return command == static_cast<std::uint32_t>(named);
  };
  if (is(EncapsulationCommand::kRegisterSession) && in.remaining() >= 4) {
    in.Field("Protocol version", 2);
    in.Field("Option flags", 2);
  } else if (is(EncapsulationCommand::kSendRRData) || is(EncapsulationCommand::kSendUnitData)) {
    in.Field("Interface handle", 4);
    in.Count("Time-out", 2, "s");
    ReadItems(in, trace);
  } else if (is(EncapsulationCommand::kListIdentity) && !sent) {
    ReadItems(in, trace);
  }
  if (in.remaining() > 0) in.Bytes("Further data", in.remaining());
  for (const TraceField& field : trace.fields)
    if (field.name == "Malformed") trace.complete = false;
  if (!trace.complete && !trace.service.empty()) trace.service += " (malformed)";
  return trace;
}

std::string TraceHexDump(std::span<const std::uint8_t> bytes) {
  std::string dump;
  char text[24];
  for (std::size_t line = 0; line < bytes.size(); line += 16) {
    std::snprintf(text, sizeof text, "%04zX ", line);
    dump += text;
    std::string ascii;
    for (std::size_t i = line; i < line + 16; ++i) {
      if (i < bytes.size()) {
        std::snprintf(text, sizeof text, " %02X", bytes[i]);
        dump += text;
        ascii += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
      } else {
        dump += "   ";
      }
      if (i == line + 7) dump += ' ';
    }
    dump += "  " + ascii + "\n";
  }
  return dump;
}

std::string TraceHexText(std::span<const std::uint8_t> bytes) {
  std::string text;
  char pair[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    if (i > 0) text += ' ';
    text += pair;
  }
  return text;
}

}  // namespace quillmar
