// Options dialog choices: broadcast items from the interfaces, the chosen address, the refresh period.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/options_choices.h"

namespace quillmar {
namespace {

TEST(OptionsChoices, BroadcastItemsFromInterfaces) {
  InterfaceEnumerator enumerator([] {
    return std::vector<SystemInterface>{
        {"Ethernet", 1, {{0xC0A80114, 0xFFFFFF00}, {0x0A000005, 0xFF000000}}},
        {"", 2, {{0xAC100001, 0xFFFF0000}}},
        {"down", 3, {{0, 0}}},
    };
  });
  enumerator.Enumerate();
  std::vector<WideString> items = BroadcastItems(enumerator);
  std::vector<std::u16string> texts;
  for (const auto& item : items) texts.push_back(item.str());
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"172.16.255.255", u"192.168.1.255 - Ethernet",
                                                u"10.255.255.255 - Ethernet"}));
  EXPECT_EQ(BroadcastFromItem(u"192.168.1.255 - Ethernet"), u"192.168.1.255");
  EXPECT_EQ(BroadcastFromItem(u"172.16.255.255"), u"172.16.255.255");
  EXPECT_EQ(BroadcastFromItem(u""), u"");
  EXPECT_EQ(BroadcastFromItem(u"255.255.255.255 (all interfaces)"), u"255.255.255.255");
}

TEST(OptionsChoices, DottedAddressesAndRefreshPeriods) {
  std::uint32_t address = 0;
  EXPECT_TRUE(ParseDottedAddress(u"127.0.0.1", address));
  EXPECT_EQ(address, 0x7F000001u);
  for (const char16_t* bad : {u"", u"1.2.3", u"1.2.3.4.5", u"256.1.1.1", u"a.b.c.d", u"1.2.3.4 "}) {
    EXPECT_FALSE(ParseDottedAddress(bad, address));
  }
  EXPECT_EQ(BroadcastOf(0x7F000001, 0xFF000000), 0x7FFFFFFFu);

  struct Case {
    std::u16string text;
    std::uint32_t period;
  } cases[] = {{u"250", 250}, {u"abc", 0}, {u"", 0}, {u" 1000", 1000}, {u"12ms", 12},
               {u"-5", 0},    {u"99999999999", 0xFFFFFFFFu}, {u"+250", 250}, {u" +7", 7}, {u"+", 0},
               {u"+-1", 0}};
  for (const auto& c : cases) EXPECT_EQ(ParseRefreshPeriod(c.text), c.period);
}

}  // namespace
}  // namespace quillmar
