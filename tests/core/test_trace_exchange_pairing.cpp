// Packet numbers, times between packets, replies paired with their requests, and the row filter.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/trace_exchange_pairing.h"
#include "core/trace_row_filter.h"

namespace quillmar {
namespace {

// An encapsulation header alone: command, session and the first byte of the sender context.
std::vector<std::uint8_t> Header(std::uint8_t command, std::uint8_t session, std::uint8_t context) {
  return {command, 0x00, 0x00, 0x00, session, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          context, 0x00, 0x00, 0x00, 0x00,    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}

struct Step {
  bool sent;
  bool udp;
  std::uint16_t local_port;
  std::uint32_t peer;  // last byte of 127.0.0.x
  std::vector<std::uint8_t> bytes;
  std::int64_t time;  // microseconds
  std::optional<std::uint64_t> request;
  std::optional<std::int64_t> response;
};

TEST(TraceExchangePairing, PairsRepliesBySessionAndContextOrElseByOrder) {
  constexpr std::uint8_t kRegister = 0x65, kSendRR = 0x6F, kListIdentity = 0x63;
  const std::vector<Step> steps = {
      // A search to the broadcast address, answered by two devices.
      {true, true, 50000, 255, Header(kListIdentity, 0, 9), 1'000, {}, {}},
      {false, true, 50000, 2, Header(kListIdentity, 0, 9), 1'800, 1, 800},
      {false, true, 50000, 3, Header(kListIdentity, 0, 9), 2'100, 1, 1'100},
      // A session: its request has no session handle yet, its reply brings one.
      {true, false, 40000, 2, Header(kRegister, 0, 0), 10'000, {}, {}},
      {false, false, 40000, 2, Header(kRegister, 7, 0), 10'250, 4, 250},
      // Two requests in flight, answered the other way round: their contexts tell them apart.
      {true, false, 40000, 2, Header(kSendRR, 7, 1), 20'000, {}, {}},
      {true, false, 40000, 2, Header(kSendRR, 7, 2), 20'100, {}, {}},
      {false, false, 40000, 2, Header(kSendRR, 7, 2), 21'100, 7, 1'000},
      {false, false, 40000, 2, Header(kSendRR, 7, 1), 22'000, 6, 2'000},
      // Equal contexts pair in order; another connection's reply does not take this one's request.
      {true, false, 40000, 2, Header(kSendRR, 7, 0), 30'000, {}, {}},
      {true, false, 40000, 2, Header(kSendRR, 7, 0), 30'500, {}, {}},
      {false, false, 40001, 2, Header(kSendRR, 7, 0), 30'600, {}, {}},
      {false, false, 40000, 2, Header(kSendRR, 7, 0), 31'000, 10, 1'000},
      {false, false, 40000, 2, Header(kSendRR, 7, 0), 31'200, 11, 700},
      // A reply of another session, and a reply nobody asked for.
      {true, false, 40000, 2, Header(kSendRR, 7, 3), 40'000, {}, {}},
      {false, false, 40000, 2, Header(kSendRR, 8, 3), 40'300, {}, {}},
      {false, false, 40000, 2, Header(kSendRR, 7, 4), 40'400, {}, {}},
      // Too short for a header: numbered and timed, never paired.
      {false, false, 40000, 2, {0x6F, 0x00}, 41'000, {}, {}},
  };
  TraceExchangePairing pairing;
  std::int64_t previous = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(i + 1);
    const TracedPacket packet{.sent = step.sent,
                              .udp = step.udp,
                              .local_address = 0x7F000001,
                              .local_port = step.local_port,
                              .peer_address = 0x7F000000 | step.peer,
                              .peer_port = 44818,
                              .time_microseconds = step.time,
                              .bytes = step.bytes,
                              .number = i + 1};
    const TraceExchange exchange = pairing.Add(packet, DecodeTracedPacket(packet.bytes, packet.sent));
    EXPECT_EQ(exchange.since_previous_microseconds, i == 0 ? 0 : step.time - previous);
    EXPECT_EQ(exchange.request_number, step.request);
    EXPECT_EQ(exchange.response_microseconds, step.response);
    previous = step.time;
  }
}

TEST(TraceExchangePairing, KeepsABoundedNumberOfOpenRequests) {
  TraceExchangePairing pairing;
  const auto add = [&](bool sent, std::uint8_t context, std::uint64_t number) {
    const TracedPacket packet{.sent = sent,
                              .local_port = 40000,
                              .peer_address = 0x7F000002,
                              .peer_port = 44818,
                              .time_microseconds = static_cast<std::int64_t>(number),
                              .bytes = Header(0x6F, 7, context),
                              .number = number};
    return pairing.Add(packet, DecodeTracedPacket(packet.bytes, sent));
  };
  add(true, 1, 1);  // never answered while the others come
  for (std::uint64_t n = 2; n < 2 + TraceExchangePairing::kOpenRequests; ++n) add(true, 2, n);
  EXPECT_FALSE(add(false, 1, 1000).request_number) << "the oldest open request was kept";
  EXPECT_EQ(add(false, 2, 1001).request_number, 2u);
}

TEST(TraceExchangePairing, DurationsReadInMillisecondsUnderASecond) {
  EXPECT_EQ(FormatTraceDuration(0), "0.000 ms");
  EXPECT_EQ(FormatTraceDuration(812), "0.812 ms");
  EXPECT_EQ(FormatTraceDuration(999'999), "999.999 ms");
  EXPECT_EQ(FormatTraceDuration(1'204'000), "1.204 s");
}

TEST(TraceRowFilter, EveryWordMustBeFoundInOneOfTheTexts) {
  const std::vector<std::string_view> row = {
      "127.0.0.2:44818", "0x0A Multiple Service Packet (reply)",
      "0x1E Embedded service error (0x00 Success, 0x14 Attribute not supported)"};
  const struct {
    const char* filter;
    bool keeps;
  } cases[] = {
      {"", true},
      {"   ", true},
      {"127.0.0.2", true},
      {"multiple", true},        // letters match either case
      {"ATTRIBUTE NOT", true},   // words need not stand together
      {"127.0.0.2 0x14", true},  // device and status
      {"127.0.0.3", false},
      {"multiple read", false},  // one word missing is enough to drop the row
      {"0x4C", false},
  };
  for (const auto& c : cases) EXPECT_EQ(TraceRowFilter(c.filter).Keeps(row), c.keeps) << c.filter;
  EXPECT_TRUE(TraceRowFilter(" ").empty());
}

}  // namespace
}  // namespace quillmar
