// What the library has learnt about each adapter, per address and port, bounded in size and age.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace quillmar::eip {

// A fact learnt about an adapter is kept for `relearnAfter` and then learnt afresh (new
// firmware, another device behind the same address, an adapter that was merely slow once).
// At most `capacity` adapters are remembered; beyond it the fact learnt longest ago goes.
// Thread-safe: calls from several threads may share it.
template <typename Fact>
class PeerMemory {
 public:
  using Clock = std::chrono::steady_clock;

  PeerMemory(Clock::duration relearnAfter, std::size_t capacity)
      : relearnAfter_(relearnAfter), capacity_(capacity) {}

  // The fact learnt about the adapter, or none when nothing or only a stale fact is known.
  std::optional<Fact> recall(std::uint32_t address, std::uint16_t port, Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(keyOf(address, port));
    if (found == entries_.end() || now - found->second.learnt >= relearnAfter_) return std::nullopt;
    return found->second.fact;
  }

  void remember(std::uint32_t address, std::uint16_t port, Fact fact, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const std::uint64_t key = keyOf(address, port);
    if (entries_.size() >= capacity_ && !entries_.contains(key)) {
      entries_.erase(std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        return a.second.learnt < b.second.learnt;
      }));
    }
    entries_[key] = Entry{std::move(fact), now};
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  struct Entry {
    Fact fact;
    Clock::time_point learnt;
  };
  static std::uint64_t keyOf(std::uint32_t address, std::uint16_t port) {
    return (static_cast<std::uint64_t>(address) << 16) | port;
  }

  const Clock::duration relearnAfter_;
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<std::uint64_t, Entry> entries_;
};

}  // namespace quillmar::eip
