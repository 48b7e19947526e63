// Reading Message Router messages of traced packets, each embedded one within its own bytes.
#include "core/cip_message_decoding.h"

#include "core/trace_path_text.h"

namespace quillmar {

namespace {

// The Connection Manager's services that open and close connections.
constexpr std::uint8_t kForwardClose = 0x4E;
constexpr std::uint8_t kForwardOpen = 0x54;
constexpr std::uint8_t kLargeForwardOpen = 0x5B;
constexpr cip::CodeText kConnectionServiceTexts[] = {
    {kForwardClose, "Forward Close"},
    {kForwardOpen, "Forward Open"},
    {kLargeForwardOpen, "Large Forward Open"},
};
constexpr std::uint32_t kMessageRouterClass = 0x02;
// Messages inside messages: deep enough for a Multiple Service Packet routed by an
// Unconnected Send, shallow enough that a hostile packet cannot recurse for long.
constexpr int kMaxDepth = 4;

bool Addressed(const TracePath& path, std::uint32_t class_id) {
  return path.class_id == class_id && path.instance_id == 1u;
}

// Reads one embedded message of `size` bytes at the reader's position as a message of its own.
CipMessageSummary ReadEmbedded(TraceFieldReader& in, std::size_t size, const char* what) {
  const std::span<const std::uint8_t> bytes = in.Peek(size, what);
  if (bytes.size() != size || size == 0) {
    if (size == 0) in.Malformed(std::string(what) + " empty");
    return {};
  }
  CipMessageSummary inner;
  if (in.depth() >= kMaxDepth) {
    in.Bytes(what, size);
    return inner;
  }
  TraceFieldReader sub(bytes, in.offset(), in.fields(), in.depth() + 1);
  inner = ReadCipMessage(sub);
  in.Skip(size);
  return inner;
}

EmbeddedCipMessage Embedded(const CipMessageSummary& inner) {
  return {inner.service, inner.path, inner.status};
}

// Count, offsets from the count's first byte, then each message up to the next offset.
void ReadMultipleServices(TraceFieldReader& in, CipMessageSummary& summary, bool reply) {
  const std::size_t start = in.position();
  const std::size_t size = in.remaining();
  const std::uint32_t count = in.Count("Number of services", 2);
  if (!in.ok()) return;
  if (count * 2u > in.remaining()) {
    in.Malformed(std::to_string(count) + " offsets announced, room for " +
                 std::to_string(in.remaining() / 2));
    return;
  }
  std::vector<std::size_t> offsets;
  for (std::uint32_t i = 0; i < count; ++i) offsets.push_back(in.Count("Service offset", 2));
  for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
    const std::size_t from = offsets[i];
    const std::size_t to = i + 1 < count ? offsets[i + 1] : size;
    if (from != in.position() - start || to < from || to > size) {
      in.Malformed("service " + std::to_string(i + 1) + " offset " + std::to_string(from) +
                   " does not follow the one before or lies outside the packet");
      break;
    }
    const CipMessageSummary inner =
        ReadEmbedded(in, to - from, reply ? "Embedded reply" : "Embedded request");
    if (in.ok()) summary.embedded.push_back(Embedded(inner));
  }
}

std::string TickTime(std::uint32_t priority_tick, std::uint32_t ticks) {
  return std::to_string(ticks * (1u << (priority_tick & 0x0F))) + " ms";
}

void ReadUnconnectedSend(TraceFieldReader& in, CipMessageSummary& summary) {
  const std::uint32_t tick = in.Field("Priority/time tick", 1);
  const std::size_t at = in.offset();
  const std::uint32_t ticks = in.Number(1, "Time-out ticks");
  if (in.ok()) in.Add(at, 1, "Time-out ticks", std::to_string(ticks) + " (" + TickTime(tick, ticks) + ")");
  const std::uint32_t size = in.Count("Embedded message length", 2, "bytes");
  if (!in.ok()) return;
  const CipMessageSummary inner = ReadEmbedded(in, size, "Embedded request");
  if (!in.ok()) return;
  summary.embedded.push_back(Embedded(inner));
  if (size % 2 != 0) in.Field("Pad", 1);
  const std::uint32_t words = in.Count("Route path size", 1, "words");
  in.Field("Reserved", 1);
  if (in.ok()) summary.route = ReadTracePath(in, words * 2u, "Route path").text;
}

void ReadForwardOpen(TraceFieldReader& in, bool large) {
  const std::uint32_t tick = in.Field("Priority/time tick", 1);
  const std::size_t at = in.offset();
  const std::uint32_t ticks = in.Number(1, "Time-out ticks");
  if (in.ok()) in.Add(at, 1, "Time-out ticks", std::to_string(ticks) + " (" + TickTime(tick, ticks) + ")");
  in.Field("O->T connection ID", 4);
  in.Field("T->O connection ID", 4);
  in.Field("Connection serial number", 2);
  in.Count("Originator vendor ID", 2);
  in.Field("Originator serial number", 4);
  in.Count("Connection time-out multiplier", 1);
  in.Bytes("Reserved", 3);
  in.Count("O->T RPI", 4, "us");
  in.Field("O->T network parameters", large ? 4 : 2);
  in.Count("T->O RPI", 4, "us");
  in.Field("T->O network parameters", large ? 4 : 2);
  in.Field("Transport type/trigger", 1);
  const std::uint32_t words = in.Count("Connection path size", 1, "words");
  if (in.ok()) ReadTracePath(in, words * 2u, "Connection path");
}

void ReadForwardClose(TraceFieldReader& in) {
  in.Field("Priority/time tick", 1);
  in.Count("Time-out ticks", 1);
  in.Field("Connection serial number", 2);
  in.Count("Originator vendor ID", 2);
  in.Field("Originator serial number", 4);
  const std::uint32_t words = in.Count("Connection path size", 1, "words");
  in.Field("Reserved", 1);
  if (in.ok()) ReadTracePath(in, words * 2u, "Connection path");
}

void ReadConnectionReply(TraceFieldReader& in, std::uint8_t service, bool success) {
  const bool open = service != kForwardClose;
  if (open && success) {
    in.Field("O->T connection ID", 4);
    in.Field("T->O connection ID", 4);
  }
  in.Field("Connection serial number", 2);
  in.Count("Originator vendor ID", 2);
  in.Field("Originator serial number", 4);
  if (!success) {
    in.Count("Remaining path size", 1, "words");
    if (in.remaining() > 0) in.Field("Reserved", 1);
    return;
  }
  if (open) {
    in.Count("O->T API", 4, "us");
    in.Count("T->O API", 4, "us");
  }
  const std::uint32_t words = in.Count("Application reply size", 1, "words");
  in.Field("Reserved", 1);
  if (words > 0) in.Bytes("Application reply", words * 2u);
}

void ReadRequest(TraceFieldReader& in, std::uint8_t service, CipMessageSummary& summary) {
  const std::uint32_t words = in.Count("Request path size", 1, "words");
  if (!in.ok()) return;
  const TracePath path = ReadTracePath(in, words * 2u, "Request path");
  summary.path = path.text;
  if (!in.ok()) return;
  if (service == cip::kMultipleServicePacket && Addressed(path, kMessageRouterClass)) {
    ReadMultipleServices(in, summary, false);
  } else if (Addressed(path, cip::kConnectionManagerClass)) {
    if (service == cip::kUnconnectedSend) ReadUnconnectedSend(in, summary);
    if (service == kForwardOpen || service == kLargeForwardOpen)
      ReadForwardOpen(in, service == kLargeForwardOpen);
    if (service == kForwardClose) ReadForwardClose(in);
  }
  if (in.remaining() > 0) in.Bytes("Request data", in.remaining());
}

void ReadReply(TraceFieldReader& in, std::uint8_t service, CipMessageSummary& summary) {
  in.Field("Reserved", 1);
  const std::size_t at = in.offset();
  const std::uint8_t general = static_cast<std::uint8_t>(in.Number(1, "CIP general status"));
  if (!in.ok()) return;
  summary.status = TraceHex(general, 2) + " " + cip::generalStatusText(general);
  in.Add(at, 1, "CIP general status", summary.status);
  const std::uint32_t words = in.Count("CIP additional status size", 1, "words");
  for (std::uint32_t i = 0; i < words && in.ok(); ++i) {
    const std::size_t word_at = in.offset();
    const std::uint16_t word = static_cast<std::uint16_t>(in.Number(2, "CIP additional status"));
    if (!in.ok()) break;
    std::string value = TraceHex(word, 4);
    if (const auto text = cip::extendedStatusText(general, word)) value += " " + std::string(*text);
    in.Add(word_at, 2, "CIP additional status", value);
  }
  if (!in.ok()) return;
  const bool usable = general == cip::kSuccess || general == cip::kEmbeddedServiceError;
  if (service == cip::kMultipleServicePacket && usable && in.remaining() >= 2) {
    ReadMultipleServices(in, summary, true);
  } else if (service == kForwardOpen || service == kLargeForwardOpen ||
             (service == kForwardClose && in.remaining() >= 10)) {
    ReadConnectionReply(in, service, general == cip::kSuccess);
  }
  if (in.remaining() > 0) in.Bytes("Reply data", in.remaining());
}

}  // namespace

std::string CipServiceName(std::uint8_t code) {
  if (cip::findCodeText(cip::kServiceTexts, code)) return TraceNamed(cip::kServiceTexts, code, 2);
  return TraceNamed(kConnectionServiceTexts, code, 2);
}

CipMessageSummary ReadCipMessage(TraceFieldReader& in) {
  CipMessageSummary summary;
  const std::size_t at = in.offset();
  const std::uint8_t byte = static_cast<std::uint8_t>(in.Number(1, "CIP service"));
  if (!in.ok()) return summary;
  const bool reply = (byte & cip::kReplyFlag) != 0;
  const std::uint8_t service = byte & static_cast<std::uint8_t>(~cip::kReplyFlag);
  summary.service = CipServiceName(service) + (reply ? " (reply)" : "");
  in.Add(at, 1, reply ? "CIP reply service" : "CIP service", summary.service);
  if (reply) {
    ReadReply(in, service, summary);
  } else {
    ReadRequest(in, service, summary);
  }
  return summary;
}

}  // namespace quillmar
