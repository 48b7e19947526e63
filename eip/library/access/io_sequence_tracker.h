// Which received I/O packets are new: the 32-bit sequence numbers seen, with lost, duplicate and late ones
// counted.
#pragma once

#include <cstdint>

namespace quillmar::eip {

// Numbers are compared modulo 2^32 (a later number is at most 2^31 ahead), so the count
// wraps without a hiccup. The last 64 numbers are remembered, so that a late packet tells a
// duplicate from one counted lost before.
class IoSequenceTracker {
 public:
  enum class Verdict { kNew, kDuplicate, kStale };

  Verdict accept(std::uint32_t sequence);

  std::uint64_t lost() const { return lost_; }
  std::uint64_t duplicated() const { return duplicated_; }
  std::uint64_t outOfOrder() const { return outOfOrder_; }

 private:
  static constexpr unsigned kWindow = 64;

  bool started_ = false;
  std::uint32_t newest_ = 0;
  std::uint64_t seen_ = 0;  // bit i: newest_ - i was received
  std::uint64_t lost_ = 0;
  std::uint64_t duplicated_ = 0;
  std::uint64_t outOfOrder_ = 0;
};

}  // namespace quillmar::eip
