// The ring of recent values of one address entry, with its own lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace quillmar {

// 100 slots with a read and a write index; one slot always stays free, so the ring
// holds the last 99 values. EPath rows keep their 32-bit patterns here (as signed numbers,
// which a double holds exactly), tag rows the number their data type gives. Every push and
// look-up takes the ring's own lock because the value table pushes while the graph painting
// reads.
class AddressEntryHistory {
 public:
  static constexpr std::size_t kSlots = 100;

  void Push(double value);
  // The i-th newest value (0 is the newest), or nothing when the ring holds fewer.
  std::optional<double> Newest(std::size_t i) const;
  std::size_t Count() const;

 private:
  mutable std::mutex lock_;
  std::array<double, kSlots> slots_{};
  std::size_t read_index_ = 0;
  std::size_t write_index_ = 0;
};

}  // namespace quillmar
