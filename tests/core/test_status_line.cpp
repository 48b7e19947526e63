// The status line's text without a window: statistics, messages, refusals, notices, the cut
// request, and how the overdue watch decides that a cycle stands still.
#include <gtest/gtest.h>

#include <functional>

#include "core/answer_overdue_watch.h"
#include "core/status_line.h"
#include "resources/string_table.h"

namespace quillmar {
namespace {

class StatusLineTest : public ::testing::Test {
 protected:
  std::string Text(const std::function<WideString()>& failure = {}) {
    return line_.Render(request_, failure).text.ToUtf8Bytes();
  }
  bool Error() { return line_.Render(request_, {}).error; }

  ResourceTextSource texts_;
  Request request_;
  StatusLine line_{texts_};
};

TEST_F(StatusLineTest, StatisticsAloneAndAFailedCycleNamesItsFirstFailure) {
  EXPECT_EQ(Text(), "Reads: 0 / 0 - Writes: 0 / 0 ");
  EXPECT_FALSE(Error());
  request_.reads_succeeded = 2;
  request_.reads_failed = 1;
  line_.set_message(StatusMessage(kTextCannotRead));
  int asked = 0;
  const auto failure = [&asked] {
    ++asked;
    return WideString(u"0x64 / 1 / 2: CIP status 0x14 Attribute not supported");
  };
  EXPECT_EQ(Text(failure),
            "Reads: 2 / 1 - Writes: 0 / 0  - Can't read register values... - 0x64 / 1 / 2: CIP status 0x14 "
            "Attribute not supported");
  EXPECT_TRUE(Error());
  // The failure is looked up only for a read message.
  line_.set_message(StatusMessage(kTextWriteNoDevice));
  asked = 0;
  Text(failure);
  EXPECT_EQ(asked, 0);
  line_.set_message(std::nullopt);
  EXPECT_EQ(Text(), "Reads: 2 / 1 - Writes: 0 / 0 ");
}

TEST_F(StatusLineTest, ARefusalStaysOverMessagesUntilItExpires) {
  line_.Refuse(StatusMessage(kTextNotANumber));
  EXPECT_EQ(Text(), "Reads: 0 / 0 - Writes: 0 / 0  - Not written: the text is not a number");
  // A refresh's message does not replace it, and the same message is not said twice.
  line_.set_message(StatusMessage(kTextNotANumber));
  EXPECT_EQ(Text(), "Reads: 0 / 0 - Writes: 0 / 0  - Not written: the text is not a number");
  EXPECT_TRUE(line_.UserActed());
  EXPECT_FALSE(line_.UserActed());  // already gone: nothing to show again
  line_.set_message(std::nullopt);
  EXPECT_EQ(Text(), "Reads: 0 / 0 - Writes: 0 / 0 ");
}

TEST_F(StatusLineTest, NoticesComeInTheirOrderAndOnlyFailuresShowTheErrorIcon) {
  line_.set_progress_notice(WideString(u"Reading 1 of 4"));
  line_.set_device_notice(WideString(u"device added"), false);
  EXPECT_EQ(Text(), "Reads: 0 / 0 - Writes: 0 / 0  - device added - Reading 1 of 4");
  EXPECT_FALSE(Error());
  line_.set_device_notice(WideString(u"no answer"), true);
  EXPECT_TRUE(Error());
  line_.set_device_notice({}, false);
  line_.set_field_notice(WideString(u"field"));
  line_.set_search_notice(WideString(u"search"));
  EXPECT_EQ(Text(), "Reads: 0 / 0 - Writes: 0 / 0  - search - field - Reading 1 of 4");
  EXPECT_TRUE(Error());
}

// What stays until the user acts, what says that a read cannot go or waits, in their order and
// with the icon each asks for.
TEST_F(StatusLineTest, ResultsWaitingDevicesNoDeviceAndPausedPolling) {
  struct Case {
    const char* name;
    std::function<void(StatusLine&)> set;
    const char* text;
    bool error;
  };
  const Case cases[] = {
      {"result", [](StatusLine& l) { l.set_result(WideString(u"EDS file imported: a.eds"), false); },
       "Reads: 0 / 0 - Writes: 0 / 0  - EDS file imported: a.eds", false},
      {"failed result",
       [](StatusLine& l) { l.set_result(WideString(u"The EDS file a.eds could not be read"), true); },
       "Reads: 0 / 0 - Writes: 0 / 0  - The EDS file a.eds could not be read", true},
      {"no device", [](StatusLine& l) { l.set_no_device(true); },
       "Reads: 0 / 0 - Writes: 0 / 0  - No device selected: nothing was read; search for devices or add one",
       true},
      {"waiting", [](StatusLine& l) { l.set_waiting(WideString(u"Silent Adapter - 127.0.0.9"), 3); },
       "Reads: 0 / 0 - Writes: 0 / 0  - Waiting for Silent Adapter - 127.0.0.9 for 3 s", true},
      {"paused", [](StatusLine& l) { l.set_polling_paused(true); },
       "Reads: 0 / 0 - Writes: 0 / 0  - Polling paused while a cell is edited", false},
      {"all, in order",
       [](StatusLine& l) {
         l.set_polling_paused(true);
         l.set_waiting(WideString(u"D"), 2);
         l.set_no_device(false);
         l.set_result(WideString(u"R"), false);
         l.Refuse(StatusMessage(kTextNotANumber));
       },
       "Reads: 0 / 0 - Writes: 0 / 0  - Not written: the text is not a number - R - Waiting for D for 2 s - "
       "Polling paused while a cell is edited",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatusLine line(texts_);
    c.set(line);
    const StatusLine::Shown shown = line.Render(request_, {});
    EXPECT_EQ(shown.text.ToUtf8Bytes(), c.text);
    EXPECT_EQ(shown.error, c.error);
  }
  // The user acting takes the result and the refusal; what describes the cycle stays.
  line_.set_result(WideString(u"R"), true);
  line_.set_waiting(WideString(u"D"), 1);
  EXPECT_TRUE(line_.UserActed());
  EXPECT_EQ(Text(), "Reads: 0 / 0 - Writes: 0 / 0  - Waiting for D for 1 s");
  line_.set_waiting({}, 0);
  EXPECT_FALSE(Error());
}

TEST_F(StatusLineTest, ACutRequestIsSaid) {
  RequestFields fields;
  fields.epath_form = true;
  fields.service = WideString(u"0x0E");
  fields.class_text = WideString(u"100");
  fields.instance = WideString(u"1");
  fields.attribute = WideString(u"1-20000");
  request_.TakeRequest(fields);
  EXPECT_EQ(Text(), "Reads: 0 / 0 - Writes: 0 / 0  - only the first 10000 addresses are read");
}

TEST(GroupedNumbers, DigitsInGroupsOfThree) {
  EXPECT_EQ(GroupedNumber(0).ToUtf8Bytes(), "0");
  EXPECT_EQ(GroupedNumber(999).ToUtf8Bytes(), "999");
  EXPECT_EQ(GroupedNumber(1000).ToUtf8Bytes(), "1 000");
  EXPECT_EQ(GroupedNumber(4294967295u).ToUtf8Bytes(), "4 294 967 295");
}

TEST(AnswerOverdue, OnlyACycleThatStandsStillTooLongIsOverdue) {
  using namespace std::chrono_literals;
  AnswerOverdueWatch watch;
  const auto start = AnswerOverdueWatch::Clock::now();
  watch.Arm(start);
  // Queued behind a write: the first look takes the position as the start of the wait.
  EXPECT_EQ(watch.Look(0, start + 900ms), std::nullopt);
  EXPECT_EQ(watch.Look(0, start + 1800ms), std::nullopt);  // 900 ms since it was seen
  EXPECT_EQ(watch.Look(0, start + 1900ms), 0u);
  // The cycle moved on: the wait starts again at the new entry.
  EXPECT_EQ(watch.Look(3, start + 2000ms), std::nullopt);
  EXPECT_EQ(watch.Look(3, start + 2999ms), std::nullopt);
  EXPECT_EQ(watch.Look(3, start + 3000ms), 3u);
  EXPECT_EQ(watch.waiting_since(), start + 2000ms);  // how long the answer has been awaited
}

}  // namespace
}  // namespace quillmar
