// The Multiple Service Packet's service list and the reading of its answer, against bytes laid out by hand.
#include <gtest/gtest.h>

#include "eip/library/wire/message_router_request.h"
#include "eip/library/wire/multiple_service_packet.h"
#include "tests/eip_library/access_library.h"

namespace quillmar::testing {
namespace {

using eip::MessageRouterResponse;
using eip::MultipleServiceReply;

TEST(MultipleServicePacketData, CountOffsetsFromTheCountAndServicesInOrder) {
  const std::vector<std::vector<std::uint8_t>> services = {
      bytesOf({0x0E, 0x03, 0x20, 0x01, 0x24, 0x01, 0x30, 0x07}),
      bytesOf({0x0E, 0x02, 0x20, 0x64, 0x24, 0x01})};
  const auto data = eip::encodeMultipleServiceData(services);
  ASSERT_TRUE(data);
  EXPECT_EQ(hexOf(*data), hexOf(bytesOf({0x02, 0x00, 0x06, 0x00, 0x0E, 0x00,              //
                                         0x0E, 0x03, 0x20, 0x01, 0x24, 0x01, 0x30, 0x07,  //
                                         0x0E, 0x02, 0x20, 0x64, 0x24, 0x01})));
  const auto decoded = eip::decodeMultipleServiceData(*data);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 2u);
  EXPECT_EQ(std::vector<std::uint8_t>((*decoded)[1].begin(), (*decoded)[1].end()), services[1]);

  // The packet request around them, as an adapter receives it.
  eip::MessageRouterRequest request{0x0A, eip::kMessageRouterPath.pack(eip::EPathPacking::kLogical8), *data};
  const auto bytes = request.encode();
  ASSERT_TRUE(bytes);
  EXPECT_EQ(hexOf(std::vector<std::uint8_t>(bytes->begin(), bytes->begin() + 8)),
            hexOf(bytesOf({0x0A, 0x02, 0x20, 0x02, 0x24, 0x01, 0x02, 0x00})));
}

TEST(MultipleServicePacketData, ListsThatDoNotHoldTogetherAreRefused) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> data;
  } cases[] = {
      {"empty", {}},
      {"count without its offsets", bytesOf({0x02, 0x00, 0x06, 0x00})},
      {"offset into the offset table", bytesOf({0x01, 0x00, 0x02, 0x00, 0xAA, 0xBB})},
      {"offset past the end", bytesOf({0x01, 0x00, 0x09, 0x00, 0xAA})},
      {"offsets out of order", bytesOf({0x02, 0x00, 0x08, 0x00, 0x06, 0x00, 0xAA, 0xBB, 0xCC})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(eip::decodeMultipleServiceData(c.data));
  }
  const auto none = eip::decodeMultipleServiceData(bytesOf({0x00, 0x00}));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

MessageRouterResponse packetAnswer(std::uint8_t status, std::vector<std::uint8_t> data,
                                   std::uint8_t service = 0x8A) {
  MessageRouterResponse response;
  response.replyService = service;
  response.generalStatus = status;
  response.data = std::move(data);
  return response;
}

TEST(MultipleServiceReplyReading, TellsAnswersFromRefusalsAndPacketsNotCarriedOut) {
  // Two answers: 0x8E with data 01 02, and 0x8E with status 0x14.
  const auto twoAnswers = bytesOf({0x02, 0x00, 0x06, 0x00, 0x0C, 0x00, 0x8E, 0x00, 0x00, 0x00, 0x01, 0x02,  //
                                   0x8E, 0x00, 0x14, 0x00});
  const eip::ExpectedReply twoReads[] = {{0x0E}, {0x0E}};
  const struct {
    const char* what;
    std::optional<MessageRouterResponse> response;
    MultipleServiceReply::Kind kind;
  } cases[] = {
      {"both answered", packetAnswer(0x00, twoAnswers), MultipleServiceReply::Kind::kAnswers},
      {"one failed", packetAnswer(0x1E, twoAnswers), MultipleServiceReply::Kind::kAnswers},
      {"no answer to read", std::nullopt, MultipleServiceReply::Kind::kRefused},
      {"service not supported", packetAnswer(0x08, {}), MultipleServiceReply::Kind::kRefused},
      {"no Message Router object", packetAnswer(0x05, {}), MultipleServiceReply::Kind::kRefused},
      {"answer of another service", packetAnswer(0x00, twoAnswers, 0x8E),
       MultipleServiceReply::Kind::kOtherRequest},
      {"too few answers", packetAnswer(0x00, bytesOf({0x01, 0x00, 0x04, 0x00, 0x8E, 0x00, 0x00, 0x00})),
       MultipleServiceReply::Kind::kRefused},
      {"an answer to another service",
       packetAnswer(0x00, bytesOf({0x02, 0x00, 0x06, 0x00, 0x0A, 0x00, 0x8E, 0x00, 0x00, 0x00, 0x90, 0x00,
                                   0x00, 0x00})),
       MultipleServiceReply::Kind::kOtherRequest},
      {"an embedded answer too short",
       packetAnswer(0x00, bytesOf({0x02, 0x00, 0x06, 0x00, 0x0A, 0x00, 0x8E, 0x00, 0x00, 0x00, 0x8E, 0x00})),
       MultipleServiceReply::Kind::kRefused},
      {"device state conflict", packetAnswer(0x10, {}), MultipleServiceReply::Kind::kNotTaken},
      {"reply too large as a whole", packetAnswer(0x11, {}), MultipleServiceReply::Kind::kNotTaken},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reply = eip::readMultipleServiceReply(c.response ? &*c.response : nullptr, twoReads);
    EXPECT_EQ(reply.kind, c.kind);
    if (reply.kind == MultipleServiceReply::Kind::kAnswers) {
      ASSERT_EQ(reply.answers.size(), 2u);
      EXPECT_EQ(reply.answers[0].data, bytesOf({0x01, 0x02}));
      EXPECT_EQ(reply.answers[1].generalStatus, 0x14);
    } else {
      EXPECT_TRUE(reply.answers.empty());
    }
  }
  // An Unconnected Send is answered by its target with the code of the service it carried, or
  // by the Connection Manager itself when it could not route the request.
  const std::uint8_t routedReadTag[] = {0x05, 0x9C, 0x06, 0x00, 0x4C, 0x01};
  const eip::ExpectedReply tagRead[] = {eip::ExpectedReply::of(0x52, routedReadTag)};
  const struct {
    const char* what;
    std::vector<std::uint8_t> embedded;
    MultipleServiceReply::Kind kind;
  } tagCases[] = {
      {"Read Tag's reply", bytesOf({0xCC, 0x00, 0x00, 0x00, 0xC4, 0x00}),
       MultipleServiceReply::Kind::kAnswers},
      {"routing failed", bytesOf({0xD2, 0x00, 0x01, 0x01, 0x04, 0x02}), MultipleServiceReply::Kind::kAnswers},
      {"Write Tag's reply", bytesOf({0xCD, 0x00, 0x00, 0x00}), MultipleServiceReply::Kind::kOtherRequest},
      {"Get Attribute Single's reply", bytesOf({0x8E, 0x00, 0x00, 0x00, 0x01}),
       MultipleServiceReply::Kind::kOtherRequest},
      {"the Connection Manager's success", bytesOf({0xD2, 0x00, 0x00, 0x00, 0xC4, 0x00}),
       MultipleServiceReply::Kind::kOtherRequest},
  };
  for (const auto& c : tagCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> data = bytesOf({0x01, 0x00, 0x04, 0x00});
    data.insert(data.end(), c.embedded.begin(), c.embedded.end());
    const auto answer = packetAnswer(0x00, data);
    EXPECT_EQ(eip::readMultipleServiceReply(&answer, tagRead).kind, c.kind);
  }
}

}  // namespace
}  // namespace quillmar::testing
