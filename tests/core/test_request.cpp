// Tests of the request: field parsing, expansion into address entries, change detection and device calls.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "core/request.h"
#include "core/request_field_check.h"
#include "core/request_names.h"
#include "core/request_number_list.h"
#include "resources/string_table.h"
#include "tests/core/recording_device.h"

namespace quillmar {
namespace {

using Address = std::array<std::uint32_t, 4>;  // service, class, instance, attribute

RequestFields EpathFields(std::u16string_view service, std::u16string_view class_text,
                          std::u16string_view instance, std::u16string_view attribute) {
  RequestFields fields;
  fields.service = service;
  fields.class_text = class_text;
  fields.instance = instance;
  fields.attribute = attribute;
  fields.epath_form = true;
  return fields;
}

RequestFields TagFields(std::u16string_view tag, std::u16string_view count) {
  RequestFields fields;
  fields.tag = tag;
  fields.count = count;
  return fields;
}

// The write an edit of entry `row` makes now, as the value encoding builds it.
PendingWrite WriteOf(Request& request, std::uint32_t row, ByteBuffer data) {
  std::lock_guard guard(request.lock());
  const AddressEntry& entry = request.entry(row);
  return {row,           request.generation(), request.epath_form(), entry.class_id, entry.instance, entry.attribute,
          entry.tag_name, std::move(data)};
}

std::vector<Address> Addresses(Request& request) {
  std::lock_guard guard(request.lock());
  std::vector<Address> result;
  for (std::uint32_t i = 0; i < request.entry_count(); ++i) {
    const AddressEntry& e = request.entry(i);
    result.push_back({e.service, e.class_id, e.instance, e.attribute});
  }
  return result;
}

TEST(ParseNumber, ReadsDecimalAndLowerCaseHexPrefixOnly) {
  const std::vector<std::pair<std::u16string, std::uint32_t>> cases = {
      {u"0x0E Get Attribute Single", 14},
      {u"12abc", 12},
      {u"0X10", 0},  // the prefix is case-sensitive; "%u" then reads the 0
      {u"0x", 0},
      {u"0xZ", 0},
      {u"abc", 0},
      {u"", 0},
      {u" 7", 7},
      {u"+9", 9},
      {u"-5", 4294967291u},
      {u"0xffffffff", 0xFFFFFFFFu},
      {u"4294967297", 1},  // low 32 bits
      {u"99999999999999999999999", 0xFFFFFFFFu},
      {u"0x123456789ABCDEF0123", 0xFFFFFFFFu},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ParseNumber(text), expected) << std::string(text.begin(), text.end());
  }
}

TEST(ParseNumberList, RangesStopsAndQuotes) {
  struct Case {
    std::u16string text;
    std::vector<std::uint32_t> expected;
  };
  const std::vector<Case> cases = {
      {u"1,4;6", {1, 4, 6}},
      {u"3-1", {3, 2, 1}},
      {u"2-2", {2}},
      {u"5-1", {5, 4, 3, 2, 1}},
      {u"1,0,5", {1}},
      {u"1,x,5", {1}},
      {u"1-0", {}},
      {u"2-4-9", {2, 3, 4}},
      {u",,;3", {3}},
      {u"\"7\";8", {7, 8}},
      {u"0x10-0x12", {16, 17, 18}},
      {u" 3 - 1", {3, 2, 1}},
      {u"4294967294-4294967295", {4294967294u, 4294967295u}},
      {u"-", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint32_t> list;
    EXPECT_TRUE(ParseNumberList(c.text, NumberListMode::kNumbers, list, 100));
    EXPECT_EQ(list, c.expected) << std::string(c.text.begin(), c.text.end());
  }
  std::vector<std::uint32_t> tags;
  EXPECT_TRUE(ParseNumberList(u"a,\"b;c\",,d", NumberListMode::kCountOnly, tags, 100));
  EXPECT_EQ(tags, (std::vector<std::uint32_t>{1, 1, 1}));
}

// The reading rule stops quietly; the check says where, with the text that was not read.
TEST(CheckNumberField, SaysWhereTheReadingStopped) {
  struct Case {
    std::u16string text;
    FieldReading::Kind kind;
    std::u16string unread;
  };
  const std::vector<Case> cases = {
      {u"1,4;6", FieldReading::kWhole, u""},
      {u" 3 - 1 ,0x10-0x12", FieldReading::kWhole, u""},
      // Hexadecimal only right after the separator: " 0x10" reads as the decimal 0.
      {u"1, 0x10", FieldReading::kStopped, u"0x10"},
      {u"\"7\";8", FieldReading::kWhole, u""},
      {u"", FieldReading::kEmpty, u""},
      {u" ,; ", FieldReading::kEmpty, u""},
      {u"abc", FieldReading::kNoNumber, u"abc"},
      {u"0", FieldReading::kNoNumber, u"0"},
      {u"1,x,3", FieldReading::kStopped, u"x,3"},
      {u"12abc", FieldReading::kStopped, u"abc"},
      {u"1-x", FieldReading::kStopped, u"x"},
      {u"2-4-9", FieldReading::kStopped, u"9"},
      {u"0x0E Get Attribute Single", FieldReading::kStopped, u"Get Attribute Single"},
      {u"5,0,7", FieldReading::kStopped, u"0,7"},
  };
  for (const auto& c : cases) {
    const FieldReading reading = CheckNumberField(c.text);
    EXPECT_EQ(reading.kind, c.kind) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(std::u16string(reading.unread), c.unread) << std::string(c.text.begin(), c.text.end());
  }
}

// A written 0 ends the window's list, and the check says it was a 0; where 0 is a number
// (the command line's instance and attribute) it reads like any other.
TEST(CheckNumberField, AZeroEndsTheListOnlyWhereItIsNoNumber) {
  struct Case {
    std::u16string text;
    FieldReading::Kind window;
    bool stopped_at_zero;
    FieldReading::Kind with_zero;
  };
  const std::vector<Case> cases = {
      {u"0", FieldReading::kNoNumber, true, FieldReading::kWhole},
      {u"0x0", FieldReading::kNoNumber, true, FieldReading::kWhole},
      {u"5,0,7", FieldReading::kStopped, true, FieldReading::kWhole},
      {u"0-3", FieldReading::kNoNumber, true, FieldReading::kWhole},
      {u"2-0", FieldReading::kStopped, true, FieldReading::kWhole},
      {u"0X10", FieldReading::kNoNumber, false, FieldReading::kStopped},  // not a 0 as written
      {u"abc", FieldReading::kNoNumber, false, FieldReading::kNoNumber},
  };
  for (const auto& c : cases) {
    const std::string label(c.text.begin(), c.text.end());
    const FieldReading window = CheckNumberField(c.text);
    EXPECT_EQ(window.kind, c.window) << label;
    EXPECT_EQ(window.stopped_at_zero, c.stopped_at_zero) << label;
    EXPECT_EQ(CheckNumberField(c.text, NumberListMode::kNumbersWithZero).kind, c.with_zero) << label;
  }
  const struct {
    std::u16string text;
    std::vector<std::uint32_t> expected;
  } lists[] = {{u"0", {0}}, {u"1,0,5", {1, 0, 5}}, {u"2-0", {2, 1, 0}}, {u"0x0-1", {0, 1}}, {u"x,0", {}}};
  for (const auto& c : lists) {
    std::vector<std::uint32_t> list;
    EXPECT_TRUE(ParseNumberList(c.text, NumberListMode::kNumbersWithZero, list, 100));
    EXPECT_EQ(list, c.expected) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(RequestFieldCheck, AZeroIsNamedAsTheEndOfTheListInEveryLanguage) {
  RequestFields fields;
  fields.epath_form = true;
  fields.service = WideString(u"0x0E");
  fields.class_text = WideString(u"1");
  const struct {
    unsigned language;
    const char* nothing_read;
    const char* stopped;
  } cases[] = {
      {kLanguageEnglishUk, "Instance: 0 ends the list, nothing is read",
       "Attribute: 0 ends the list, \"0,3\" is not read"},
      {kLanguageGerman, "Instanz: 0 beendet die Liste, nichts wird gelesen",
       "Attribut: 0 beendet die Liste, \"0,3\" wird nicht gelesen"},
      {kLanguageGreek, "Παρουσία: το 0 τερματίζει τη λίστα, δεν διαβάζεται τίποτα",
       "Χαρακτηρ.: το 0 τερματίζει τη λίστα, το \"0,3\" δεν διαβάζεται"},
  };
  for (const auto& c : cases) {
    ResourceTextSource texts;
    texts.SetLanguage(c.language);
    fields.instance = WideString(u"0");
    fields.attribute = WideString(u"1");
    EXPECT_EQ(CheckRequestFields(fields, texts).of(RequestField::kInstance).ToUtf8Bytes(), c.nothing_read);
    fields.instance = WideString(u"1");
    fields.attribute = WideString(u"2,0,3");
    EXPECT_EQ(CheckRequestFields(fields, texts).of(RequestField::kAttribute).ToUtf8Bytes(), c.stopped);
  }
}

TEST(ParseNumberList, AbsurdRangeIsCutAtTheLimitAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::uint32_t> list;
  EXPECT_FALSE(ParseNumberList(u"1-4294967295", NumberListMode::kNumbers, list, 1000));
  EXPECT_EQ(list.size(), 1000u);
  EXPECT_EQ(list.back(), 1000u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(RequestNames, KnownCodesAndWideCodes) {
  EXPECT_EQ(ServiceName(0x01), u"0x01 Get Attribute All");
  EXPECT_EQ(ServiceName(0x03), u"0x03 Get Attribute List");
  EXPECT_EQ(ServiceName(0x0E), u"0x0E Get Attribute Single");
  EXPECT_EQ(ServiceName(0x10), u"0x10 Set Attribute Single");
  EXPECT_EQ(ServiceName(0x4C), u"0x4C Read Tag");
  EXPECT_EQ(ServiceName(0x4D), u"0x4D Write Tag");
  EXPECT_EQ(ServiceName(0x22), u"0x22");
  EXPECT_EQ(ClassName(0x01), u"0x01 Identity Object");
  EXPECT_EQ(ClassName(0x04), u"0x04 Assembly Object");
  EXPECT_EQ(ClassName(0x06), u"0x06 Connection Manager Service");
  EXPECT_EQ(ClassName(0x10001), u"0x10001");
  EXPECT_EQ(ClassName(0x101), u"0x101");
}

TEST(RequestTest, EpathExpansionInNestedOrder) {
  struct Case {
    RequestFields fields;
    std::vector<Address> expected;
  };
  const std::vector<Case> cases = {
      {EpathFields(u"0x0E Get Attribute Single", u"0x01", u"1", u"1"), {{14, 1, 1, 1}}},
      {EpathFields(u"0x0E", u"1,4;6", u"1-2", u"3"),
       {{14, 1, 1, 3}, {14, 1, 2, 3}, {14, 4, 1, 3}, {14, 4, 2, 3}, {14, 6, 1, 3}, {14, 6, 2, 3}}},
      {EpathFields(u"1,14", u"1", u"1", u"2-1"), {{1, 1, 1, 2}, {1, 1, 1, 1}, {14, 1, 1, 2}, {14, 1, 1, 1}}},
      {EpathFields(u"14", u"1", u"1,0,5", u"3-1"), {{14, 1, 1, 3}, {14, 1, 1, 2}, {14, 1, 1, 1}}},
      {EpathFields(u"14", u"0X10", u"1", u"1"), {}},
      {EpathFields(u"14", u"1", u"", u"1"), {}},
      {EpathFields(u"14", u"65537", u"1", u"1"), {{14, 65537, 1, 1}}},
  };
  for (const auto& c : cases) {
    Request request;
    EXPECT_TRUE(request.TakeRequest(c.fields));
    EXPECT_EQ(Addresses(request), c.expected) << std::string(c.fields.class_text.str().begin(),
                                                             c.fields.class_text.str().end());
    EXPECT_FALSE(request.truncated());
  }
}

// "Name:N" gives that tag its own element count; a colon with anything but digits after it
// belongs to the name.
TEST(RequestTest, ATagTakesItsOwnCountAfterAColon) {
  Request request;
  request.TakeRequest(TagFields(u"EngineSpeed,TankLevels:3,Program:Main.Speed,Odd:,Zero:0", u"2"));
  std::lock_guard guard(request.lock());
  const std::vector<std::pair<std::u16string, std::uint32_t>> expected = {
      {u"EngineSpeed", 2}, {u"TankLevels", 3}, {u"Program:Main.Speed", 2}, {u"Odd:", 2}, {u"Zero:0", 2}};
  ASSERT_EQ(request.entry_count(), expected.size());
  for (std::uint32_t i = 0; i < request.entry_count(); ++i) {
    EXPECT_EQ(request.entry(i).tag_name, expected[i].first);
    EXPECT_EQ(request.entry(i).element_count, expected[i].second) << i;
  }
}

TEST(RequestTest, CommasInsideAnElementsBracketsStayInItsTag) {
  Request request;
  request.TakeRequest(TagFields(u"Grid[1,2],Arr[3]:4;Program:Main.Motors[0,1].Speed:2", u"2"));
  std::lock_guard guard(request.lock());
  const std::vector<std::pair<std::u16string, std::uint32_t>> expected = {
      {u"Grid[1,2]", 2}, {u"Arr[3]", 4}, {u"Program:Main.Motors[0,1].Speed", 2}};
  ASSERT_EQ(request.entry_count(), expected.size());
  for (std::uint32_t i = 0; i < request.entry_count(); ++i) {
    EXPECT_EQ(request.entry(i).tag_name, expected[i].first);
    EXPECT_EQ(request.entry(i).element_count, expected[i].second) << i;
  }
}

TEST(RequestTest, TagEntriesTakeTheFirstCountOrOne) {
  struct Case {
    std::u16string tag, count;
    std::vector<std::u16string> names;
    std::uint32_t element_count;
  };
  const std::vector<Case> cases = {
      {u"Speed,Temp", u"4,9", {u"Speed", u"Temp"}, 4},
      {u"Speed", u"", {u"Speed"}, 1},
      {u"Speed", u"0", {u"Speed"}, 1},
      {u"Speed", u"abc", {u"Speed"}, 1},
      {u"\"A;B\";C", u"2-5", {u"A;B", u"C"}, 2},
      {u"", u"3", {}, 0},
  };
  for (const auto& c : cases) {
    Request request;
    request.TakeRequest(TagFields(c.tag, c.count));
    std::lock_guard guard(request.lock());
    ASSERT_EQ(request.entry_count(), c.names.size());
    for (std::uint32_t i = 0; i < request.entry_count(); ++i) {
      EXPECT_EQ(request.entry(i).tag_name, c.names[i]);
      EXPECT_EQ(request.entry(i).element_count, c.element_count);
    }
  }
}

TEST(RequestTest, HugeExpansionIsCutToTheFirstEntries) {
  const auto start = std::chrono::steady_clock::now();
  Request request;
  request.TakeRequest(EpathFields(u"1-65535", u"1-65535", u"1-65535", u"1-4294967295"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(request.truncated());
  const auto addresses = Addresses(request);
  ASSERT_EQ(addresses.size(), Request::kMaxEntries);
  EXPECT_EQ(addresses.front(), (Address{1, 1, 1, 1}));
  EXPECT_EQ(addresses.back(), (Address{1, 1, 1, Request::kMaxEntries}));

  // A product above the limit from short lists keeps the nested order up to the cut.
  request.TakeRequest(EpathFields(u"14", u"1-200", u"1-100", u"1"));
  const auto cut = Addresses(request);
  ASSERT_EQ(cut.size(), Request::kMaxEntries);
  EXPECT_EQ(cut.back(), (Address{14, 100, 100, 1}));
  EXPECT_TRUE(request.truncated());

  std::u16string many_tags;
  for (int i = 0; i < 20000; ++i) many_tags += u"T,";
  request.TakeRequest(TagFields(many_tags, u"1"));
  std::lock_guard guard(request.lock());
  EXPECT_EQ(request.entry_count(), Request::kMaxEntries);
  EXPECT_TRUE(request.truncated());
}

TEST(RequestTest, RebuildsOnlyWhenSomethingChanged) {
  Request request;
  RequestFields fields = EpathFields(u"0x0E", u"1", u"1", u"1-2");
  fields.tag = WideString(u"T");
  ASSERT_TRUE(request.TakeRequest(fields));
  const auto mark = [&request] {
    std::lock_guard guard(request.lock());
    request.entry(0).history.Push(42);
    request.entry(0).maximum = 42.0;
    request.reads_succeeded = 3;
  };
  const auto marked = [&request] {
    std::lock_guard guard(request.lock());
    return request.entry_count() > 0 && request.entry(0).history.Count() == 1 && request.entry(0).maximum == 42.0 &&
           request.reads_succeeded == 3;
  };
  mark();
  EXPECT_FALSE(request.TakeRequest(fields));
  EXPECT_TRUE(marked());

  const DeviceKey device_a = 7, device_b = 8;
  std::vector<RequestFields> changes(7, fields);
  changes[0].service = WideString(u"0x0e");  // letter case alone counts
  changes[1].class_text = WideString(u"1 ");
  changes[2].instance = WideString(u"01");
  changes[3].attribute = WideString(u"1-2,");
  changes[4].tag = WideString(u"t");
  changes[5].device = device_a;
  changes[6].epath_form = false;
  RequestFields previous = fields;
  for (const auto& changed : changes) {
    request.TakeRequest(previous);
    mark();
    EXPECT_TRUE(request.TakeRequest(changed));
    EXPECT_FALSE(marked());
    EXPECT_EQ(request.reads_succeeded, 0u);
    previous = changed;
  }
  RequestFields other_device = fields;
  other_device.device = device_b;
  request.TakeRequest(changes[5]);
  EXPECT_TRUE(request.TakeRequest(other_device));
}

TEST(RequestTest, ServiceTextIsComparedUpToItsFieldLimit) {
  Request request;
  std::u16string long_service = u"0x0E" + std::u16string(300, u' ');
  RequestFields fields = EpathFields(long_service + u"a", u"1", u"1", u"1");
  ASSERT_TRUE(request.TakeRequest(fields));
  fields.service = long_service + u"b";  // differs only beyond the limit
  EXPECT_FALSE(request.TakeRequest(fields));
  EXPECT_EQ(request.fields().service.TextLength(), Request::kServiceTextLimit);
}

TEST(RequestTest, FreeEntriesLeavesNoEntries) {
  Request request;
  request.TakeRequest(EpathFields(u"14", u"1", u"1", u"1-3"));
  request.FreeEntries();
  std::lock_guard guard(request.lock());
  EXPECT_EQ(request.entry_count(), 0u);
}

TEST(RequestTest, DeviceCallsGetTheWireWidthsAndStoreTheResult) {
  Request request;
  request.TakeRequest(EpathFields(u"0x10E", u"65537", u"65538", u"0x10003"));
  testing::RecordingDevice device;
  device.answer = {0x12, 0x34};
  EXPECT_EQ(request.ReadEntry(0, device), 1);
  ASSERT_EQ(device.calls.size(), 1u);
  const auto& read = device.calls[0];
  EXPECT_EQ(read.operation, "ReadAttribute");
  EXPECT_EQ(std::tie(read.timeout, read.service, read.class_id, read.instance, read.attribute),
            std::make_tuple(10u, 0x0Eu, 1u, 2u, 3u));
  {
    std::lock_guard guard(request.lock());
    EXPECT_EQ(request.entry(0).response, device.answer);
    EXPECT_EQ(request.entry(0).read_status, 1);
    EXPECT_EQ(request.entry(0).class_id, 65537u);  // kept whole for names and alias keys
  }

  const PendingWrite edit = WriteOf(request, 0, {0xAB, 0xCD});
  device.result = 0;
  EXPECT_EQ(request.ReadEntry(0, device), 0);
  EXPECT_EQ(request.WriteEntry(edit, device), WriteOutcome::kFailed);
  device.result = 1;
  EXPECT_EQ(request.WriteEntry(edit, device), WriteOutcome::kWritten);
  const auto& write = device.calls.back();
  EXPECT_EQ(write.operation, "WriteAttribute");
  EXPECT_EQ(std::tie(write.timeout, write.service, write.class_id, write.instance, write.attribute),
            std::make_tuple(10u, 0x10u, 1u, 2u, 3u));
  EXPECT_EQ(write.data, (ByteBuffer{0xAB, 0xCD}));
  EXPECT_EQ(request.reads_succeeded, 1u);
  EXPECT_EQ(request.reads_failed, 1u);
  EXPECT_EQ(request.writes_succeeded, 1u);
  EXPECT_EQ(request.writes_failed, 1u);

  // An index that no longer exists reaches no device.
  const auto calls = device.calls.size();
  EXPECT_EQ(request.ReadEntry(1, device), 0);
  PendingWrite beyond = edit;
  beyond.row = 7;
  EXPECT_EQ(request.WriteEntry(beyond, device), WriteOutcome::kListChanged);
  EXPECT_EQ(device.calls.size(), calls);
}

// A read that rebuilds the list (the user changed a field while a slow device was read)
// may run between the edit and its write: the write must not land on whatever entry now
// holds its index, even though one does.
TEST(RequestTest, AWriteForARebuiltListSendsNothing) {
  Request request;
  request.TakeRequest(EpathFields(u"14", u"100", u"1", u"1-3"));
  testing::RecordingDevice device;
  device.answer = {0x00, 0x00};
  ASSERT_EQ(request.ReadEntry(2, device), 1);
  const PendingWrite edit = WriteOf(request, 2, {0x00, 0x10});
  request.TakeRequest(EpathFields(u"14", u"200", u"5", u"7-9"));
  ASSERT_EQ(request.entry_count(), 3u);
  const auto calls = device.calls.size();
  EXPECT_EQ(request.WriteEntry(edit, device), WriteOutcome::kListChanged);
  EXPECT_EQ(device.calls.size(), calls);
  EXPECT_EQ(request.writes_succeeded + request.writes_failed, 0u);
}

TEST(RequestTest, TagCallsPassNameAndCount) {
  Request request;
  request.TakeRequest(TagFields(u"Motor.Speed,Temp", u"70000"));
  testing::RecordingDevice device;
  device.answer = {0xC4, 0x00, 1, 0, 0, 0};
  device.result = 0;
  EXPECT_EQ(request.ReadEntry(1, device), 0);
  {
    std::lock_guard guard(request.lock());
    EXPECT_EQ(request.entry(1).read_status, 0);
    EXPECT_EQ(request.entry(1).response, ByteBuffer(5000, 0));
  }
  device.result = 1;
  EXPECT_EQ(request.ReadEntry(0, device), 1);
  EXPECT_EQ(request.WriteEntry(WriteOf(request, 0, {0xC4, 0x00, 1, 0, 7, 0, 0, 0}), device), WriteOutcome::kWritten);
  ASSERT_EQ(device.calls.size(), 3u);
  EXPECT_EQ(device.calls[0].tag_name, "Temp");
  EXPECT_EQ(device.calls[1].tag_name, "Motor.Speed");
  EXPECT_EQ(device.calls[1].element_count, 70000u & 0xFFFFu);
  EXPECT_EQ(device.calls[2].operation, "WriteTag");
  EXPECT_EQ(device.calls[2].tag_name, "Motor.Speed");
}

TEST(AddressEntryHistoryTest, KeepsTheLast99Values) {
  AddressEntryHistory history;
  EXPECT_EQ(history.Count(), 0u);
  EXPECT_FALSE(history.Newest(0));
  for (int i = 0; i < 150; ++i) history.Push(i);
  EXPECT_EQ(history.Count(), 99u);
  EXPECT_EQ(history.Newest(0), 149);
  EXPECT_EQ(history.Newest(98), 51);
  EXPECT_FALSE(history.Newest(99));
}

}  // namespace
}  // namespace quillmar
