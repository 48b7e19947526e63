// pcapng blocks (section header, interface description, enhanced packet) around synthesised IPv4 frames.
#include "core/pcapng_writer.h"

#include <algorithm>

#include "bytes/byte_writer.h"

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

// Block fields are in the writer's byte order: little-endian here, as the magic says, whatever
// the byte order of the machine writing them.
void WriteBlock(std::ostream& out, std::uint32_t type, std::span<const std::uint8_t> body) {
  ByteWriter block;
  const std::size_t padded = (body.size() + 3) / 4 * 4;
  const auto total = static_cast<std::uint32_t>(12 + padded);
  block.u32le(type);
  block.u32le(total);
  block.bytes(body);
  block.zeros(padded - body.size());
  block.u32le(total);
  out.write(reinterpret_cast<const char*>(block.data().data()), static_cast<std::streamsize>(block.size()));
}

}  // namespace

PcapngWriter::PcapngWriter(std::ostream& out) : out_(out) {
  ByteWriter section;
  section.u32le(kByteOrderMagic);
  section.u16le(1);           // major version
  section.u16le(0);           // minor version
  section.u64le(UINT64_MAX);  // section length: not given
  WriteBlock(out_, kSectionHeaderBlock, section.data());

  ByteWriter interface;
  interface.u16le(kLinkTypeRawIpv4);
  interface.u16le(0);                                              // reserved
  interface.u32le(0);                                              // snap length: no limit
  WriteBlock(out_, kInterfaceDescriptionBlock, interface.data());  // time stamps in microseconds, the default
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

  // Network headers are big-endian.
  ByteWriter transport;
  if (packet.udp) {
    transport.u16be(source_port);
    transport.u16be(destination_port);
    transport.u16be(static_cast<std::uint16_t>(kUdpHeaderSize + payload_size));
    transport.u16be(0);  // checksum, filled in below
  } else {
    const ConnectionKey key{packet.local_address, packet.local_port, packet.peer_address, packet.peer_port};
    Sequences& sequences =
        connections_.try_emplace(key, Sequences{kLocalInitialSequence, kPeerInitialSequence}).first->second;
    std::uint32_t& own = packet.sent ? sequences.local_next : sequences.peer_next;
    const std::uint32_t acknowledged = packet.sent ? sequences.peer_next : sequences.local_next;
    transport.u16be(source_port);
    transport.u16be(destination_port);
    transport.u32be(own);
    transport.u32be(acknowledged);
    transport.u8(static_cast<std::uint8_t>((kTcpHeaderSize / 4) << 4));
    transport.u8(0x18);       // PSH, ACK
    transport.u16be(0xFFFF);  // window
    transport.u16be(0);       // checksum, filled in below
    transport.u16be(0);       // urgent pointer
    own += static_cast<std::uint32_t>(payload_size);
  }
  // The checksum over the pseudo header, the transport header and the payload.
  ByteWriter pseudo;
  pseudo.u32be(source);
  pseudo.u32be(destination);
  pseudo.u8(0);
  pseudo.u8(packet.udp ? kProtocolUdp : kProtocolTcp);
  pseudo.u16be(static_cast<std::uint16_t>(transport.size() + payload_size));
  std::uint16_t checksum = InternetChecksum({{pseudo.data().data(), pseudo.size()},
                                             {transport.data().data(), transport.size()},
                                             {payload, payload_size}});
  if (packet.udp && checksum == 0) checksum = 0xFFFF;  // 0 would say "no checksum"
  transport.patchU16be(packet.udp ? 6 : 16, checksum);

  ByteWriter frame;
  frame.u8(0x45);  // version 4, header of five words
  frame.u8(0);     // type of service
  frame.u16be(static_cast<std::uint16_t>(kIpv4HeaderSize + transport.size() + payload_size));
  frame.u16be(ip_identification_++);
  frame.u16be(0x4000);  // do not fragment
  frame.u8(64);         // time to live
  frame.u8(packet.udp ? kProtocolUdp : kProtocolTcp);
  frame.u16be(0);  // header checksum, filled in below
  frame.u32be(source);
  frame.u32be(destination);
  frame.patchU16be(10, InternetChecksum({{frame.data().data(), frame.size()}}));
  frame.bytes(transport.data());
  frame.bytes(std::span<const std::uint8_t>(payload, payload_size));
  return frame.take();
}

void PcapngWriter::Write(const TracedPacket& packet) {
  const std::vector<std::uint8_t> frame = NextFrame(packet);
  const auto time = static_cast<std::uint64_t>(std::max<std::int64_t>(packet.time_microseconds, 0));
  ByteWriter body;
  body.u32le(0);  // interface
  body.u32le(static_cast<std::uint32_t>(time >> 32));
  body.u32le(static_cast<std::uint32_t>(time));
  body.u32le(static_cast<std::uint32_t>(frame.size()));  // captured
  body.u32le(static_cast<std::uint32_t>(frame.size()));  // original
  body.bytes(frame);
  WriteBlock(out_, kEnhancedPacketBlock, body.data());
}

}  // namespace quillmar
