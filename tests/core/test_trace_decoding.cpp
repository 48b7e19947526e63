// Traced packets decoded from wire bytes written out by hand: combined and routed requests and
// their replies, connections, and packets that do not add up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/trace_decoding.h"

namespace quillmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// SendRRData header, session 0x12345678, sender context 01..08; then interface handle 0,
// time-out 10 s, two items: a null address and unconnected data of `item` bytes.
Bytes SendRRData(std::uint8_t length, std::uint8_t item) {
  return {0x6F, 0x00, length, 0x00, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02,
          0x03, 0x04, 0x05,   0x06, 0x07, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x0A, 0x00, 0x02,   0x00, 0x00, 0x00, 0x00, 0x00, 0xB2, 0x00, item, 0x00};
}

Bytes Packet(Bytes head, const Bytes& message) {
  head.insert(head.end(), message.begin(), message.end());
  return head;
}

// Multiple Service Packet to the Message Router (class 2 instance 1): two Get Attribute Single,
// Identity 1/1/1 and 1/1/7. Offsets count from the service count: 6 and 14.
const Bytes kCombinedRequest = {0x0A, 0x02, 0x20, 0x02, 0x24, 0x01,  // service, path
                                0x02, 0x00, 0x06, 0x00, 0x0E, 0x00,  // count, offsets
                                0x0E, 0x03, 0x20, 0x01, 0x24, 0x01, 0x30, 0x01,
                                0x0E, 0x03, 0x20, 0x01, 0x24, 0x01, 0x30, 0x07};
// Its reply: embedded service error; the first answers 01 00, the second "Attribute not supported".
const Bytes kCombinedReply = {0x8A, 0x00, 0x1E, 0x00,              // reply, status 0x1E
                              0x02, 0x00, 0x06, 0x00, 0x0C, 0x00,  // count, offsets 6 and 12
                              0x8E, 0x00, 0x00, 0x00, 0x01, 0x00,  // success, 01 00
                              0x8E, 0x00, 0x14, 0x00};             // attribute not supported
// Unconnected Send to the Connection Manager (class 6 instance 1): tick 2^10 ms, 5 ticks, a
// Read Tag of "Speed" (12 bytes: symbol segment padded to 8, one element), route port 1 address 0.
const Bytes kRoutedRequest = {0x52, 0x02, 0x20, 0x06, 0x24, 0x01, 0x0A, 0x05, 0x0C, 0x00, 0x4C, 0x04, 0x91,
                              0x05, 'S',  'p',  'e',  'e',  'd',  0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00};

bool HasField(const DecodedTrace& trace, const std::string& name, const std::string& value, int depth = -1) {
  for (const TraceField& field : trace.fields)
    if (field.name == name && field.value == value && (depth < 0 || field.depth == depth)) return true;
  return false;
}

std::string Fields(const DecodedTrace& trace) {
  std::string text;
  for (const TraceField& field : trace.fields)
    text += std::to_string(field.offset) + " " + std::string(field.depth * 2, ' ') + field.name + ": " +
            field.value + "\n";
  return text;
}

struct DecodingCase {
  const char* name;
  Bytes bytes;
  bool sent;
  std::string service;
  std::string status;
  bool complete;
  std::vector<std::pair<std::string, std::string>> fields;  // fields the details must show
};

TEST(TraceDecoding, ReadsWhatCombinedAndRoutedMessagesCarry) {
  const std::vector<DecodingCase> cases = {
      {"combined request",
       Packet(SendRRData(0x2C, 28), kCombinedRequest),
       true,
       "0x0A Multiple Service Packet: 0x0E Get Attribute Single class 0x01, instance 1, attribute 1; "
       "0x0E Get Attribute Single class 0x01, instance 1, attribute 7",
       "",
       true,
       {{"Number of services", "2"}, {"Service offset", "14"}, {"Request path", "attribute 7"}}},
      {"combined reply with one error",
       Packet(SendRRData(0x24, 20), kCombinedReply),
       false,
       "0x0A Multiple Service Packet (reply)",
       "0x1E Embedded service error (0x00 Success, 0x14 Attribute not supported)",
       true,
       {{"CIP general status", "0x14 Attribute not supported"}, {"Reply data", "2 bytes"}}},
      {"routed Read Tag",
       Packet(SendRRData(0x2A, 26), kRoutedRequest),
       true,
       "0x52 Unconnected Send: 0x4C Read Tag \"Speed\" via port 1 address 0",
       "",
       true,
       {{"Time-out ticks", "5 (5120 ms)"},
        {"Embedded message length", "12 bytes"},
        {"Request path", "\"Speed\""},
        {"Route path", "port 1 address 0"}}},
      // Forward Open to the Connection Manager: connection path port 1 address 0, Message Router.
      {"Forward Open",
       Packet(
           SendRRData(0x40, 0x30),
           {0x54, 0x02, 0x20, 0x06, 0x24, 0x01, 0x0A, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44,
            0x01, 0x00, 0x4D, 0x00, 0x78, 0x56, 0x34, 0x12, 0x03, 0x00, 0x00, 0x00, 0x40, 0x42, 0x0F, 0x00,
            0xF4, 0x43, 0x40, 0x42, 0x0F, 0x00, 0xF4, 0x43, 0xA3, 0x03, 0x01, 0x00, 0x20, 0x02, 0x24, 0x01}),
       true,
       "0x54 Forward Open",
       "",
       true,
       {{"O->T RPI", "1000000 us"},
        {"T->O connection ID", "0x44332211"},
        {"Connection path", "port 1 address 0"},
        {"Connection path", "class 0x02"}}},
      // Its refusal: connection failure 0x0100 (connection in use), serials echoed, no path left.
      {"Forward Open refused",
       Packet(SendRRData(0x20, 0x10), {0xD4, 0x00, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00, 0x4D, 0x00, 0x78, 0x56,
                                       0x34, 0x12, 0x00, 0x00}),
       false,
       "0x54 Forward Open (reply)",
       "0x01 Connection failure",
       true,
       {{"Originator serial number", "0x12345678"}, {"Remaining path size", "0 words"}}},
  };
  for (const DecodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedTrace trace = DecodeTracedPacket(c.bytes, c.sent);
    EXPECT_EQ(trace.service, c.service) << Fields(trace);
    EXPECT_EQ(trace.status, c.status);
    EXPECT_EQ(trace.complete, c.complete) << Fields(trace);
    EXPECT_EQ(trace.session, 0x12345678u);
    EXPECT_EQ(trace.sender_context, 0x0807060504030201u);
    for (const auto& [name, value] : c.fields)
      EXPECT_TRUE(HasField(trace, name, value)) << name << Fields(trace);
  }
}

TEST(TraceDecoding, EmbeddedFieldsKeepTheirPacketOffsetsAndDepth) {
  const DecodedTrace trace = DecodeTracedPacket(Packet(SendRRData(0x2C, 28), kCombinedRequest), true);
  // The second embedded request starts 40 (header and items) + 6 (service, path) + 14 bytes in.
  bool found = false;
  for (const TraceField& field : trace.fields)
    if (field.name == "CIP service" && field.offset == 60) found = field.depth == 1;
  EXPECT_TRUE(found) << Fields(trace);
  ASSERT_EQ(trace.message.embedded.size(), 2u);
  EXPECT_EQ(trace.message.embedded[1].path, "class 0x01, instance 1, attribute 7");
}

TEST(TraceDecoding, PacketsThatDoNotAddUpAreMarkedAndNeverReadPast) {
  Bytes many = kCombinedRequest;
  many[6] = 200;  // 200 services: no room for their offsets
  Bytes outside = kCombinedRequest;
  outside[10] = 0x40;  // the second offset beyond the packet
  Bytes long_path = kCombinedRequest;
  long_path[13] = 0x30;  // the first embedded path claims 96 bytes
  Bytes long_message = kRoutedRequest;
  long_message[8] = 0x40;  // the routed message claims 64 bytes
  Bytes bad_segment = kRoutedRequest;
  bad_segment[24] = 0xE0;  // a reserved segment type in the route
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"service count", Packet(SendRRData(0x2C, 28), many)},
      {"service offset", Packet(SendRRData(0x2C, 28), outside)},
      {"embedded path", Packet(SendRRData(0x2C, 28), long_path)},
      {"routed message", Packet(SendRRData(0x2A, 26), long_message)},
      {"route segment", Packet(SendRRData(0x2A, 26), bad_segment)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const DecodedTrace trace = DecodeTracedPacket(bytes, true);
    EXPECT_FALSE(trace.complete) << Fields(trace);
    EXPECT_TRUE(trace.service.ends_with("(malformed)")) << trace.service;
    int malformed = 0;
    for (const TraceField& field : trace.fields) {
      malformed += field.name == "Malformed" ? 1 : 0;
      EXPECT_LE(field.offset + field.length, bytes.size()) << field.name;
    }
    EXPECT_GE(malformed, 1) << Fields(trace);
  }
  // Every cut of a combined reply stays inside its bytes.
  const Bytes reply = Packet(SendRRData(0x24, 20), kCombinedReply);
  for (std::size_t size = 0; size < reply.size(); ++size) {
    const DecodedTrace trace = DecodeTracedPacket(std::span(reply).first(size), false);
    EXPECT_FALSE(trace.complete) << size;
    for (const TraceField& field : trace.fields) EXPECT_LE(field.offset + field.length, size) << field.name;
  }
}

// Connected messaging: SendUnitData with a connected address and connected data item whose
// sequence count comes before a Get Attribute Single reply.
TEST(TraceDecoding, ReadsConnectedItems) {
  const Bytes unit = {0x70, 0x00, 0x1C, 0x00, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00,
                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                      0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0xA1, 0x00, 0x04, 0x00, 0x11, 0x22, 0x33,
                      0x44, 0xB1, 0x00, 0x08, 0x00, 0x07, 0x00, 0x8E, 0x00, 0x00, 0x00, 0x2A, 0x00};
  const DecodedTrace trace = DecodeTracedPacket(unit, false);
  EXPECT_EQ(trace.command, "SendUnitData");
  EXPECT_EQ(trace.service, "0x0E Get Attribute Single (reply)");
  EXPECT_EQ(trace.status, "0x00 Success");
  EXPECT_TRUE(trace.complete) << Fields(trace);
  EXPECT_TRUE(HasField(trace, "Connection ID", "0x44332211"));
  EXPECT_TRUE(HasField(trace, "Sequence count", "7"));
}

}  // namespace
}  // namespace quillmar
