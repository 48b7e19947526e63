// Device searches that do not rely on a broadcast: one host asked by name or address, and a
// range of addresses asked one by one at a bounded rate.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "eip/library/wire/identity_item.h"

namespace quillmar::eip {

class UnicastDiscovery {
 public:
  // Routers and firewalls pass a unicast search where a broadcast stops; a range of this many
  // addresses is a large plant network, and asking more is scanning, not searching.
  static constexpr std::uint32_t kMaxRangeAddresses = 4096;
  // Requests of a range search per second at most: a full range takes about 16 s, and no
  // switch, router or small device sees more than a trickle of datagrams.
  static constexpr std::uint32_t kSendsPerSecond = 250;
  static constexpr std::chrono::microseconds kSendInterval{1000000 / kSendsPerSecond};
  // How long a search may gather answers beyond its quiet time, as the broadcast search.
  static constexpr std::uint64_t kDefaultLongerThanQuietMilliseconds = 10000;

  // The IPv4 address of a dotted address or a host name (the first IPv4 address the system's
  // resolver gives). None when the name is unknown or the address names no single host.
  static std::optional<std::uint32_t> resolveHost(const char* host, std::string* error = nullptr);

  // Asks one host by a unicast ListIdentity request, again every second while no answer has
  // come, and ends at the first ListIdentity reply from that host's address or when
  // `timeoutMilliseconds` have passed (then without items). Once half the time has passed
  // without an answer, ListIdentity is asked once over a TCP connection to the same port with
  // the time that is left (its reply ends the call as well); UDP answers still count after a
  // connection that failed. Raises EipError on a socket error of the UDP side.
  static std::vector<IdentityItem> askHost(std::uint32_t address, std::uint16_t port,
                                           std::uint64_t timeoutMilliseconds);

  // Makes the items of a host's answer say where they are read: at the address asked, and at
  // the port asked unless the device advertises a port of its own on that very address. A
  // gateway forwarding ports of one address to several devices, or a device behind address
  // translation, advertises an address that cannot be reached from here; each host:port asked
  // is then a device of its own. Returns one text per item: the "device.advertised" line when
  // the item was moved away from the address it advertised, else empty.
  static std::vector<std::string> readWhereAsked(std::vector<IdentityItem>& items, std::uint32_t address,
                                                 std::uint16_t port);

  // Called before each request of a range search with how many addresses were asked so far
  // and how many there are, and at least every 100 ms while the search waits for the last
  // answers (then asked == total). Returning false stops the search: no further request is
  // sent and the answers gathered so far are the result.
  using Progress = std::function<bool(std::uint32_t asked, std::uint32_t total)>;

  // Asks every address from `first` to `last` (both included, at most kMaxRangeAddresses) in
  // order, never two requests closer than `interval`, and gathers the answers as the
  // broadcast search does: one per sender, only from senders inside the range, until no new
  // answer came for `timeoutMilliseconds` after the last request, and never longer than that
  // plus `longerThanQuietMilliseconds`. An address the system refuses to send to (no route,
  // a broadcast address) is skipped. Raises EipError for a range that is empty, reversed or
  // too large, and on a socket error.
  static std::vector<IdentityItem> searchRange(
      std::uint32_t first, std::uint32_t last, std::uint16_t port, std::uint64_t timeoutMilliseconds,
      const Progress& progress, std::size_t* notKept = nullptr,
      std::uint64_t longerThanQuietMilliseconds = kDefaultLongerThanQuietMilliseconds,
      std::chrono::microseconds interval = kSendInterval);
};

}  // namespace quillmar::eip
