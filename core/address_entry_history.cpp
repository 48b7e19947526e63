// The ring of recent values of one address entry.
#include "core/address_entry_history.h"

namespace quillmar {

void AddressEntryHistory::Push(double value) {
  std::lock_guard guard(lock_);
  slots_[write_index_] = value;
  write_index_ = (write_index_ + 1) % kSlots;
  if (write_index_ == read_index_) read_index_ = (read_index_ + 1) % kSlots;
}

std::size_t AddressEntryHistory::Count() const {
  std::lock_guard guard(lock_);
  return (write_index_ + kSlots - read_index_) % kSlots;
}

std::optional<double> AddressEntryHistory::Newest(std::size_t i) const {
  std::lock_guard guard(lock_);
  const std::size_t count = (write_index_ + kSlots - read_index_) % kSlots;
  if (i >= count) return std::nullopt;
  return slots_[(write_index_ + kSlots - 1 - i) % kSlots];
}

}  // namespace quillmar
