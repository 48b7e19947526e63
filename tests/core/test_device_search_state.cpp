// The device search's state and notices and the request fields' check, without a window.
#include <gtest/gtest.h>

#include "core/device_search_state.h"
#include "core/request_field_check.h"

namespace quillmar {
namespace {

std::vector<SystemInterface> LoopbackOnly() {
  SystemInterface lo;
  lo.name = "lo";
  lo.index = 1;
  lo.addresses.push_back({0x7F000001, 0xFF000000});
  return {lo};
}

TEST(DeviceSearchState, ARangeSearchCountsUntilStoppedAndABroadcastIgnoresStop) {
  DeviceSearchState search;
  EXPECT_FALSE(search.Progress(1, 2));  // no search runs
  EXPECT_TRUE(search.Begin(u"10.0.0.1-10.0.0.8"));
  EXPECT_TRUE(search.Progress(3, 8));
  EXPECT_EQ(search.asked(), 3u);
  EXPECT_EQ(search.total(), 8u);
  search.RequestStop();
  EXPECT_TRUE(search.stop_requested());
  EXPECT_TRUE(search.End());
  EXPECT_FALSE(search.searching());

  // A new search starts afresh; a text that is no range searches the broadcast.
  EXPECT_FALSE(search.Begin(u"not a range"));
  EXPECT_FALSE(search.stop_requested());
  EXPECT_EQ(search.asked(), 0u);
  search.RequestStop();
  EXPECT_FALSE(search.End());
}

TEST(DeviceSearchState, AddedHostsAreKeptOnceAndForgotten) {
  DeviceSearchState search;
  search.LoadAdded(u"plc-7:2222;10.0.0.5");
  EXPECT_EQ(search.AddedText(), u"plc-7:2222;10.0.0.5:44818");
  search.KeepAdded({"10.0.0.5", 44818});
  search.KeepAdded({"10.0.0.6", 44818});
  EXPECT_EQ(search.added().size(), 3u);
  search.ForgetAdded({"plc-7", 2222});
  EXPECT_EQ(search.AddedText(), u"10.0.0.5:44818;10.0.0.6:44818");
  EXPECT_EQ(HostText({"10.0.0.6", 44818}), u"10.0.0.6:44818");

  search.set_pending_add({"h", 1});
  EXPECT_EQ(search.TakePendingAdd()->host, "h");
  EXPECT_FALSE(search.TakePendingAdd());  // an outcome after it is not taken twice
}

TEST(DeviceSearchState, ItemTextsNameThePortOnlyWhenItIsNotTheUsualOne) {
  const struct {
    std::uint32_t port;
    const char* text;
  } cases[] = {
      {44818, "Adapter - 127.0.0.5"}, {0, "Adapter - 127.0.0.5"}, {2222, "Adapter - 127.0.0.5:2222"}};
  for (const auto& c : cases) {
    EXPECT_EQ(DeviceItemText(WideString(u"Adapter"), WideString(u"127.0.0.5"), c.port).ToUtf8Bytes(), c.text);
  }
}

TEST(DeviceSearchState, AForgottenDeviceIsHiddenUntilTheNextSearch) {
  DeviceSearchState state;
  state.HideDevice(7);
  EXPECT_TRUE(state.IsHidden(7));
  EXPECT_FALSE(state.IsHidden(8));
  state.Begin(u"");
  EXPECT_FALSE(state.IsHidden(7));
}

TEST(DeviceSearchState, NothingFoundSaysWhereItLooked) {
  ResourceTextSource texts;
  const auto notice = [&](bool range, bool stopped, bool unicast, std::u16string_view broadcast) {
    return DeviceSearchState::NothingFoundNotice(range, stopped, unicast, WideString(broadcast),
                                                 WideString(u"10.0.0.0/30"), LoopbackOnly, texts)
        .ToUtf8Bytes();
  };
  EXPECT_EQ(notice(false, false, true, u"127.255.255.255"),
            "No device answered on 127.255.255.255 (lo): check the broadcast address in Options");
  EXPECT_EQ(notice(false, false, true, u"10.9.9.255"),
            "No device answered on 10.9.9.255 (?): check the broadcast address in Options");
  EXPECT_NE(notice(false, false, true, u"255.255.255.255").find("255.255.255.255 (all interfaces)"),
            std::string::npos);
  EXPECT_NE(notice(true, false, true, u"").find("10.0.0.0/30"), std::string::npos);
  EXPECT_EQ(notice(true, true, true, u""), "");  // a stopped search says so itself
  EXPECT_NE(notice(true, false, false, u""), notice(true, false, true, u""));
}

RequestFields EPathFields(std::u16string_view klass, std::u16string_view attribute) {
  RequestFields fields;
  fields.epath_form = true;
  fields.service = WideString(u"0x0E Get Attribute Single");
  fields.class_text = WideString(klass);
  fields.instance = WideString(u"1");
  fields.attribute = WideString(attribute);
  return fields;
}

TEST(RequestFieldCheck, FieldsThatDoNotReadWholeAreNamed) {
  ResourceTextSource texts;
  RequestFieldProblems found = CheckRequestFields(EPathFields(u"abc", u"1"), texts);
  EXPECT_EQ(found.first.ToUtf8Bytes(), "Class: \"abc\" is not a number, nothing is read");
  EXPECT_EQ(found.of(RequestField::kClass), found.first);
  EXPECT_TRUE(found.of(RequestField::kAttribute).IsEmpty());

  found = CheckRequestFields(EPathFields(u"100", u"1,x,3"), texts);
  EXPECT_EQ(found.first.ToUtf8Bytes(), "Attribute: \"x,3\" is not read");
  EXPECT_TRUE(found.of(RequestField::kClass).IsEmpty());

  // Long texts are named by their first 40 characters.
  found = CheckRequestFields(EPathFields(u"100", u"1," + std::u16string(50, u'x')), texts);
  EXPECT_EQ(found.first.ToUtf8Bytes(), "Attribute: \"" + std::string(40, 'x') + "...\" is not read");

  EXPECT_TRUE(CheckRequestFields(EPathFields(u"100", u"1-3"), texts).first.IsEmpty());

  // The tag form: a tag is needed, the count may be empty; the EPath fields do not count.
  RequestFields tags = EPathFields(u"abc", u"");
  tags.epath_form = false;
  tags.tag = WideString(u"");
  found = CheckRequestFields(tags, texts);
  EXPECT_FALSE(found.of(RequestField::kTag).IsEmpty());
  EXPECT_EQ(found.first, found.of(RequestField::kTag));
  EXPECT_TRUE(found.of(RequestField::kClass).IsEmpty());
  tags.tag = WideString(u"Speed");
  EXPECT_TRUE(CheckRequestFields(tags, texts).first.IsEmpty());
  tags.count = WideString(u"many");
  EXPECT_FALSE(CheckRequestFields(tags, texts).of(RequestField::kCount).IsEmpty());
}

}  // namespace
}  // namespace quillmar
