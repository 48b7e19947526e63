// pcapng blocks (section header, interface description, enhanced packet) around synthesised IPv4 frames.
#include "core/pcapng_writer.h"

#include <algorithm>

namespace quillmar {

namespace {

constexpr std::uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr std::uint32_t kInterfaceDescriptionBlock = 0x00000001;
constexpr std::uint32_t kEnhancedPacketBlock = 0x00000006;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr std::uint16_t kLinkTypeRawIpv4 = 228;  // LINKTYPE_IPV4: frames start with the IPv4 header
constexpr std::uint8_t kProtocolTcp = 6;
constexpr std::uint8_t kProtocolUdp = 17;
constexpr std::size_t kIpv4HeaderSize = 20;
constexpr std::size_t kTcpHeaderSize = 20;
constexpr std::size_t kUdpHeaderSize = 8;
constexpr std::size_t kMaxIpv4Total = 0xFFFF;
// First sequence numbers of our side and of the device's side of a traced connection.
constexpr std::uint32_t kLocalInitialSequence = 0x00010000;
constexpr std::uint32_t kPeerInitialSequence = 0x00020000;

// Block fields are in the writer's byte order (little-endian here, as the magic says).
void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}
// Network headers are big-endian.
void PutBe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}
void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The Internet checksum (ones' complement sum of 16-bit words) over the given runs of bytes,
// each run taken as if the ones before it had an even length.
std::uint16_t InternetChecksum(std::initializer_list<std::pair<const std::uint8_t*, std::size_t>> runs) {
  std::uint32_t sum = 0;
  for (const auto& [data, size] : runs) {
    for (std::size_t i = 0; i + 1 < size; i += 2)
      sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (size % 2) sum += static_cast<std::uint32_t>(data[size - 1] << 8);
  }
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

void WriteBlock(std::ostream& out, std::uint32_t type, const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> block;
  const std::size_t padded = (body.size() + 3) / 4 * 4;
  const auto total = static_cast<std::uint32_t>(12 + padded);
  PutLe32(block, type);
  PutLe32(block, total);
  block.insert(block.end(), body.begin(), body.end());
  block.resize(8 + padded, 0);
  PutLe32(block, total);
  out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
}

}  // namespace

PcapngWriter::PcapngWriter(std::ostream& out) : out_(out) {
  std::vector<std::uint8_t> section;
  PutLe32(section, kByteOrderMagic);
  PutLe16(section, 1);           // major version
  PutLe16(section, 0);           // minor version
  PutLe32(section, 0xFFFFFFFF);  // section length: not given
  PutLe32(section, 0xFFFFFFFF);
  WriteBlock(out_, kSectionHeaderBlock, section);

  std::vector<std::uint8_t> interface;
  PutLe16(interface, kLinkTypeRawIpv4);
  PutLe16(interface, 0);                                    // reserved
  PutLe32(interface, 0);                                    // snap length: no limit
  WriteBlock(out_, kInterfaceDescriptionBlock, interface);  // time stamps in microseconds, the default
}

std::vector<std::uint8_t> PcapngWriter::NextFrame(const TracedPacket& packet) {
  const std::uint32_t source = packet.sent ? packet.local_address : packet.peer_address;
  const std::uint32_t destination = packet.sent ? packet.peer_address : packet.local_address;
  const std::uint16_t source_port = packet.sent ? packet.local_port : packet.peer_port;
  const std::uint16_t destination_port = packet.sent ? packet.peer_port : packet.local_port;
  const std::size_t transport_size = packet.udp ? kUdpHeaderSize : kTcpHeaderSize;
  // An IPv4 frame holds at most 65535 bytes; a longer packet is cut (never in practice: an
  // encapsulation packet carries at most 65535 bytes of data, a message call far fewer).
  const std::size_t payload_size =
      std::min(packet.bytes.size(), kMaxIpv4Total - kIpv4HeaderSize - transport_size);
  const std::uint8_t* payload = packet.bytes.data();

  std::vector<std::uint8_t> transport;
  if (packet.udp) {
    PutBe16(transport, source_port);
    PutBe16(transport, destination_port);
    PutBe16(transport, static_cast<std::uint16_t>(kUdpHeaderSize + payload_size));
    PutBe16(transport, 0);  // checksum, filled in below
  } else {
    const ConnectionKey key{packet.local_address, packet.local_port, packet.peer_address, packet.peer_port};
    Sequences& sequences =
        connections_.try_emplace(key, Sequences{kLocalInitialSequence, kPeerInitialSequence}).first->second;
    std::uint32_t& own = packet.sent ? sequences.local_next : sequences.peer_next;
    const std::uint32_t acknowledged = packet.sent ? sequences.peer_next : sequences.local_next;
    PutBe16(transport, source_port);
    PutBe16(transport, destination_port);
    PutBe32(transport, own);
    PutBe32(transport, acknowledged);
    transport.push_back(static_cast<std::uint8_t>((kTcpHeaderSize / 4) << 4));
    transport.push_back(0x18);   // PSH, ACK
    PutBe16(transport, 0xFFFF);  // window
    PutBe16(transport, 0);       // checksum, filled in below
    PutBe16(transport, 0);       // urgent pointer
    own += static_cast<std::uint32_t>(payload_size);
  }
  // The checksum over the pseudo header, the transport header and the payload.
  std::vector<std::uint8_t> pseudo;
  PutBe32(pseudo, source);
  PutBe32(pseudo, destination);
  pseudo.push_back(0);
  pseudo.push_back(packet.udp ? kProtocolUdp : kProtocolTcp);
  PutBe16(pseudo, static_cast<std::uint16_t>(transport.size() + payload_size));
  std::uint16_t checksum = InternetChecksum(
      {{pseudo.data(), pseudo.size()}, {transport.data(), transport.size()}, {payload, payload_size}});
  if (packet.udp && checksum == 0) checksum = 0xFFFF;  // 0 would say "no checksum"
  const std::size_t checksum_at = packet.udp ? 6 : 16;
  transport[checksum_at] = static_cast<std::uint8_t>(checksum >> 8);
  transport[checksum_at + 1] = static_cast<std::uint8_t>(checksum);

  std::vector<std::uint8_t> frame;
  frame.push_back(0x45);  // version 4, header of five words
  frame.push_back(0);     // type of service
  PutBe16(frame, static_cast<std::uint16_t>(kIpv4HeaderSize + transport.size() + payload_size));
  PutBe16(frame, ip_identification_++);
  PutBe16(frame, 0x4000);  // do not fragment
  frame.push_back(64);     // time to live
  frame.push_back(packet.udp ? kProtocolUdp : kProtocolTcp);
  PutBe16(frame, 0);  // header checksum, filled in below
  PutBe32(frame, source);
  PutBe32(frame, destination);
  const std::uint16_t header_checksum = InternetChecksum({{frame.data(), frame.size()}});
  frame[10] = static_cast<std::uint8_t>(header_checksum >> 8);
  frame[11] = static_cast<std::uint8_t>(header_checksum);
  frame.insert(frame.end(), transport.begin(), transport.end());
  frame.insert(frame.end(), payload, payload + payload_size);
  return frame;
}

void PcapngWriter::Write(const TracedPacket& packet) {
  const std::vector<std::uint8_t> frame = NextFrame(packet);
  const auto time = static_cast<std::uint64_t>(std::max<std::int64_t>(packet.time_microseconds, 0));
  std::vector<std::uint8_t> body;
  PutLe32(body, 0);  // interface
  PutLe32(body, static_cast<std::uint32_t>(time >> 32));
  PutLe32(body, static_cast<std::uint32_t>(time));
  PutLe32(body, static_cast<std::uint32_t>(frame.size()));  // captured
  PutLe32(body, static_cast<std::uint32_t>(frame.size()));  // original
  body.insert(body.end(), frame.begin(), frame.end());
  WriteBlock(out_, kEnhancedPacketBlock, body);
}

}  // namespace quillmar
