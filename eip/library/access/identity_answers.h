// The UDP side of every device search: a socket that sends ListIdentity requests and gathers
// the answers, one per sender, into a bounded list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_set>
#include <vector>

#include "eip/library/access/packet_trace.h"
#include "eip/library/wire/identity_item.h"

namespace quillmar::eip {

// The identity items of a search in arrival order. Only the first answer of each sender
// (address and port) counts: a device that answers again, or one address flooding the same
// answer, adds nothing. An item whose advertised address names no single host carries the
// sender's address instead.
class IdentityAnswers {
 public:
  // Far more than any discovery text can hold; keeps a flood of senders from filling memory.
  static constexpr std::size_t kMaxItems = 4096;

  // True when the datagram was the first ListIdentity reply of its sender; a datagram that
  // is no such reply is skipped (debug log line). Once the list is full, senders are no
  // longer remembered either; their items are only counted in notKept().
  bool take(std::span<const std::uint8_t> datagram, std::uint32_t senderAddress, std::uint16_t senderPort);

  std::vector<IdentityItem>& items() { return found_; }
  std::size_t notKept() const { return notKept_; }

 private:
  std::vector<IdentityItem> found_;
  std::unordered_set<std::uint64_t> senders_;
  std::size_t notKept_ = 0;
};

class ListIdentitySocket {
 public:
  // The largest answer taken; longer datagrams are cut, fail to parse and are skipped.
  static constexpr std::size_t kMaxAnswerSize = 504;

  // `broadcast`: the socket may send to broadcast addresses. A unicast search leaves it off,
  // so that a broadcast address inside a range is refused by the system, not flooded.
  // Raises EipError when the socket cannot be made.
  explicit ListIdentitySocket(bool broadcast);
  ~ListIdentitySocket();
  ListIdentitySocket(const ListIdentitySocket&) = delete;
  ListIdentitySocket& operator=(const ListIdentitySocket&) = delete;

  // Sends one ListIdentity request to address:port; 0 when sent, otherwise the errno of the
  // refusal (the caller decides whether one refused address ends the search).
  int send(std::uint32_t address, std::uint16_t port);

  enum class Received { kNothing, kNewSender, kOther };
  // Waits up to `milliseconds` for one datagram and gives it to `answers` when `accept`
  // (none: every sender) takes its sender's address. kNewSender when it was a new sender's
  // reply, kOther for any other datagram (a repeat, a stray, an interrupted wait), kNothing
  // when the time passed. Raises EipError on a socket error.
  Received receive(int milliseconds, IdentityAnswers& answers,
                   const std::function<bool(std::uint32_t)>& accept = {});

 private:
  int fd_;
  PacketTrace::Ends ends_{.transport = EtherNetIP_TraceUdp};
};

}  // namespace quillmar::eip
