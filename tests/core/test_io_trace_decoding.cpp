// Class 1 I/O datagrams in the packet trace: told apart from encapsulation packets and read field by field.
#include <gtest/gtest.h>

#include "core/trace_decoding.h"

namespace quillmar {
namespace {

TEST(IoTraceDecoding, SequencedAddressAndConnectedDataFields) {
  // Two items: 0x8002 (connection 0x5E000001, sequence 7), 0x00B1 (count 3, two data bytes).
  const std::vector<std::uint8_t> datagram{0x02, 0x00, 0x02, 0x80, 0x08, 0x00, 0x01, 0x00, 0x00, 0x5E, 0x07,
                                           0x00, 0x00, 0x00, 0xB1, 0x00, 0x04, 0x00, 0x03, 0x00, 0xAA, 0xBB};
  const DecodedTrace trace = DecodeTracedPacket(datagram, false);
  EXPECT_EQ(trace.command, "I/O (class 1)");
  EXPECT_TRUE(trace.complete);
  std::vector<std::string> seen;
  for (const TraceField& field : trace.fields) seen.push_back(field.name + "=" + field.value);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"Item count=2", "Item type=0x8002 Sequenced Address",
                                      "Item length=8 bytes", "Connection ID=0x5E000001",
                                      "Encapsulation sequence number=7", "Item type=0x00B1 Connected Data",
                                      "Item length=4 bytes", "Sequence count=3", "I/O data=2 bytes"}));
  // Cut short inside the data item: read as far as it goes, marked incomplete.
  const std::vector<std::uint8_t> cut(datagram.begin(), datagram.end() - 3);
  EXPECT_FALSE(DecodeTracedPacket(cut, false).complete);
  // A ListIdentity request stays an encapsulation packet.
  std::vector<std::uint8_t> list_identity(24, 0);
  list_identity[0] = 0x63;
  EXPECT_EQ(DecodeTracedPacket(list_identity, true).command, "ListIdentity");
}

}  // namespace
}  // namespace quillmar
