// The trace ring keeps the newest packets only; the pcapng frames carry consistent IPv4 and TCP headers.
#include <gtest/gtest.h>

#include <sstream>

#include "core/pcapng_writer.h"
#include "core/traced_packet.h"

namespace quillmar {
namespace {

std::uint32_t Be32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// The ones' complement sum of a header whose checksum is in place is all ones.
std::uint32_t OnesSum(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
  std::uint32_t sum = 0;
  for (std::size_t i = from; i < to; i += 2) sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return sum;
}

TracedPacket Tcp(bool sent, std::size_t size, std::uint16_t local_port = 40000) {
  return {.sent = sent,
          .udp = false,
          .local_address = 0x7F000001,
          .local_port = local_port,
          .peer_address = 0x7F000002,
          .peer_port = 44818,
          .time_microseconds = 1'700'000'000'000'000,
          .bytes = std::vector<std::uint8_t>(size, 0x11)};
}

TEST(PacketTraceRing, KeepsTheNewestPacketsAndCountsAll) {
  PacketTraceRing ring(3);
  for (std::size_t i = 1; i <= 5; ++i) ring.Add(Tcp(true, i));
  const std::vector<TracedPacket> kept = ring.Snapshot();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept.front().bytes.size(), 3u);
  EXPECT_EQ(kept.back().bytes.size(), 5u);
  EXPECT_EQ(ring.added(), 5u);
  ring.Clear();
  EXPECT_TRUE(ring.Snapshot().empty());
}

TEST(PcapngWriter, SequenceNumbersContinueInEachDirectionOfAConnection) {
  std::ostringstream out;
  PcapngWriter writer(out);
  // Section header (28 bytes) and interface description (20 bytes) come first.
  ASSERT_EQ(out.str().size(), 48u);
  EXPECT_EQ(out.str().substr(0, 4), std::string("\x0A\x0D\x0D\x0A", 4));

  const std::vector<std::uint8_t> request = writer.NextFrame(Tcp(true, 28));
  const std::vector<std::uint8_t> answer = writer.NextFrame(Tcp(false, 40));
  const std::vector<std::uint8_t> next = writer.NextFrame(Tcp(true, 24));
  const std::vector<std::uint8_t> other = writer.NextFrame(Tcp(true, 24, 40001));
  ASSERT_EQ(request.size(), 20u + 20u + 28u);
  // IPv4: total length, protocol TCP, our address to the device's, a valid header checksum.
  EXPECT_EQ(request[2] << 8 | request[3], 68);
  EXPECT_EQ(request[9], 6);
  EXPECT_EQ(Be32(request, 12), 0x7F000001u);
  EXPECT_EQ(Be32(answer, 12), 0x7F000002u);
  EXPECT_EQ(OnesSum(request, 0, 20), 0xFFFFu);
  // TCP: each side's sequence grows by its payload; each acknowledges what the other sent.
  const std::uint32_t ours = Be32(request, 24);
  const std::uint32_t theirs = Be32(answer, 24);
  EXPECT_EQ(Be32(request, 28), theirs);
  EXPECT_EQ(Be32(answer, 28), ours + 28);
  EXPECT_EQ(Be32(next, 24), ours + 28);
  EXPECT_EQ(Be32(next, 28), theirs + 40);
  // Another connection starts afresh.
  EXPECT_EQ(Be32(other, 24), ours);
}

TEST(PcapngWriter, EachPacketIsABlockOfItsOwnPaddedToFourBytes) {
  std::ostringstream out;
  PcapngWriter writer(out);
  TracedPacket search = Tcp(true, 24);
  search.udp = true;
  writer.Write(search);
  writer.Write(Tcp(true, 25));
  const std::string bytes = out.str();
  // Enhanced packet blocks: 32 bytes of fields and trailer around the frame, padded.
  const std::size_t first = 32 + (20 + 8 + 24);
  const std::size_t second = 32 + (20 + 20 + 28);  // 25 bytes of payload padded to 28
  ASSERT_EQ(bytes.size(), 48 + first + second);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[48]), 6);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[48 + 4]), first);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[48 + first + 4]), second);
}

}  // namespace
}  // namespace quillmar
