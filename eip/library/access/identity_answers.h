// The answers of a device search, one per sender, gathered into a bounded list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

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

  // Senders remembered beyond the kept ones, so that each sender left out is counted once
  // however often it answers; a search flooded by yet more senders counts no further (the
  // count then says at least how many were left out) rather than let memory grow.
  static constexpr std::size_t kMaxLeftOutSenders = 65536;

  // True when the datagram was the first ListIdentity reply of its sender; a datagram that
  // is no such reply is skipped (debug log line). Once the list is full, the items of each
  // further sender are only counted in notKept(), once per sender.
  bool take(std::span<const std::uint8_t> datagram, std::uint32_t senderAddress, std::uint16_t senderPort);

  std::vector<IdentityItem>& items() { return found_; }
  std::size_t notKept() const { return notKept_; }

 private:
  std::vector<IdentityItem> found_;
  std::unordered_set<std::uint64_t> senders_;
  std::size_t notKept_ = 0;
};

}  // namespace quillmar::eip
