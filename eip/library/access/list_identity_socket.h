// The UDP side of every device search: a socket that sends ListIdentity requests and hands the
// answers to the search's IdentityAnswers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "eip/library/access/identity_answers.h"
#include "eip/library/access/packet_trace.h"

namespace quillmar::eip {

class ListIdentitySocket {
 public:
  // The largest answer taken; longer datagrams are cut, fail to parse and are skipped.
  // Limit: a device whose reply is longer (extra items after its Identity item) is not found.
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
