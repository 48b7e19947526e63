// Interface list: reverse order, per-interface address order, the unspecified address, the real system.
#include <gtest/gtest.h>

#include "net/interface_list.h"

namespace quillmar {
namespace {

std::vector<SystemInterface> ThreeAdapters() {
  return {
      {"A", 1, {{0xC0A80114, 0xFFFFFF00}, {0x0A000005, 0xFF000000}}},  // 192.168.1.20/24, 10.0.0.5/8
      {"B", 2, {{0, 0}}},                                                // not connected
      {"C", 3, {}},
  };
}

TEST(InterfaceList, ReverseOrderAndAddressesInOrder) {
  InterfaceEnumerator enumerator(ThreeAdapters);
  ASSERT_EQ(enumerator.Enumerate(), 1);
  std::vector<std::u16string> names;
  for (const auto& record : enumerator.interfaces()) names.push_back(record.name().str());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"C", u"B", u"A"}));

  const InterfaceRecord& a = enumerator.interfaces().back();
  WideString address, mask;
  ASSERT_EQ(a.AddressAt(0, address, mask), 1);
  EXPECT_EQ(address, u"192.168.1.20");
  EXPECT_EQ(mask, u"255.255.255.0");
  ASSERT_EQ(a.AddressAt(1, address, mask), 1);
  EXPECT_EQ(address, u"10.0.0.5");
  EXPECT_EQ(mask, u"255.0.0.0");
  EXPECT_EQ(a.AddressAt(2, address, mask), 0);

  const InterfaceRecord& b = *std::next(enumerator.interfaces().begin());
  EXPECT_EQ(b.AddressAt(0, address, mask), 0);  // 0.0.0.0 yields no address
  EXPECT_EQ(enumerator.interfaces().front().AddressAt(0, address, mask), 0);
}

TEST(InterfaceList, AnInterfaceThatWentAwayHasNoAddress) {
  bool gone = false;
  InterfaceEnumerator enumerator([&] { return gone ? std::vector<SystemInterface>{} : ThreeAdapters(); });
  ASSERT_EQ(enumerator.Enumerate(), 1);
  gone = true;
  WideString address, mask;
  EXPECT_EQ(enumerator.interfaces().back().AddressAt(0, address, mask), 0);
}

TEST(InterfaceList, TheSystemListsLoopback) {
  InterfaceEnumerator enumerator;
  ASSERT_EQ(enumerator.Enumerate(), 1);
  bool found = false;
  for (const auto& record : enumerator.interfaces()) {
    WideString address, mask;
    for (std::size_t i = 0; record.AddressAt(i, address, mask); ++i) {
      if (address == u"127.0.0.1") {
        found = true;
        EXPECT_EQ(mask, u"255.0.0.0");
      }
    }
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace quillmar
