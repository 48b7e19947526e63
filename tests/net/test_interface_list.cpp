// Interface list: reverse order, per-interface address order, the unspecified address, the real system.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "net/interface_list.h"

namespace quillmar {
namespace {

// Checks how InterfaceEnumerator lists interfaces and how its records answer for their addresses.
// Some tests hand it a function that returns made-up adapters, and the others build it without
// arguments so that it asks the running system. Either way a test first calls Enumerate, then
// walks interfaces() and asks a record for AddressAt by position from 0, which fills an address
// and a mask and returns 0 when it has none to give.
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

  // The list is reversed, so back() is the adapter supplied first. Its addresses keep the supplied
  // order, and position 2 is one past its last.
  const InterfaceRecord& a = enumerator.interfaces().back();
  WideString address, mask;
  ASSERT_EQ(a.AddressAt(0, address, mask), 1);
  EXPECT_EQ(address, u"192.168.1.20");
  EXPECT_EQ(mask, u"255.255.255.0");
  ASSERT_EQ(a.AddressAt(1, address, mask), 1);
  EXPECT_EQ(address, u"10.0.0.5");
  EXPECT_EQ(mask, u"255.0.0.0");
  EXPECT_EQ(a.AddressAt(2, address, mask), 0);

  // In the order C, B, A the second record is B and the front is C, which has no addresses at all.
  const InterfaceRecord& b = *std::next(enumerator.interfaces().begin());
  EXPECT_EQ(b.AddressAt(0, address, mask), 0);  // 0.0.0.0 yields no address
  EXPECT_EQ(enumerator.interfaces().front().AddressAt(0, address, mask), 0);
}

TEST(InterfaceList, ALabelledAddressBelongsToItsLabelNotToItsBaseInterface) {
  // "eth0:1" shares the index of "eth0", as the system reports it.
  InterfaceEnumerator enumerator([] {
    return std::vector<SystemInterface>{
        {"eth0", 2, {{0xC0A80114, 0xFFFFFF00}}},    // 192.168.1.20/24
        {"eth0:1", 2, {{0x0A000005, 0xFF000000}}},  // 10.0.0.5/8
    };
  });
  ASSERT_EQ(enumerator.Enumerate(), 1);
  std::vector<std::u16string> seen;
  for (const auto& record : enumerator.interfaces()) {
    WideString address, mask;
    for (std::size_t i = 0; record.AddressAt(i, address, mask); ++i) {
      seen.push_back(record.name().str() + u" " + address.str() + u"/" + mask.str());
    }
  }
  // Both entries carry index 2, so matching by index alone would mix their addresses.
  EXPECT_EQ(seen,
            (std::vector<std::u16string>{u"eth0:1 10.0.0.5/255.0.0.0", u"eth0 192.168.1.20/255.255.255.0"}));
}

// In a network namespace of its own (nothing leaves it), a labelled address on loopback is
// listed under its label by the system query itself.
TEST(InterfaceList, TheSystemListsALabelledAddressUnderItsLabel) {
  // The child's gtest results would not reach the parent, so its exit code carries them: 0 for a
  // match, 1 for a mismatch, 77 when the setup was refused.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A new user namespace gives the child the rights to configure its own network. It needs a
    // single-threaded process, which a forked child is.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) ::_exit(77);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
    if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) ::_exit(77);
    // Flags and address share a union inside ifreq, so the flags are cleared before an address
    // goes in.
    std::memset(&request, 0, sizeof request);
    std::strcpy(request.ifr_name, "lo:7");
    auto* address = reinterpret_cast<sockaddr_in*>(&request.ifr_addr);
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(0x0A090807);  // 10.9.8.7
    if (::ioctl(fd, SIOCSIFADDR, &request) != 0) ::_exit(77);
    // The netmask lies in the same union, so only the number changes; the family and the name lo:7
    // stay set.
    address->sin_addr.s_addr = htonl(0xFFFFFF00);
    if (::ioctl(fd, SIOCSIFNETMASK, &request) != 0) ::_exit(77);

    InterfaceEnumerator enumerator;
    enumerator.Enumerate();
    std::vector<std::u16string> seen;
    for (const auto& record : enumerator.interfaces()) {
      WideString text, mask;
      for (std::size_t i = 0; record.AddressAt(i, text, mask); ++i)
        seen.push_back(record.name().str() + u" " + text.str());
    }
    const std::vector<std::u16string> expected = {u"lo:7 10.9.8.7", u"lo 127.0.0.1"};
    ::_exit(seen == expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace may be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(InterfaceList, AnInterfaceThatWentAwayHasNoAddress) {
  bool gone = false;
  InterfaceEnumerator enumerator([&] { return gone ? std::vector<SystemInterface>{} : ThreeAdapters(); });
  ASSERT_EQ(enumerator.Enumerate(), 1);
  // The enumerator's function sees this change by reference. A record that had two addresses now
  // gives none, so AddressAt must ask again instead of answering from what Enumerate stored.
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
