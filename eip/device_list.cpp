// Device list operations, each under the list's lock.
#include "eip/device_list.h"

#include <algorithm>

namespace quillmar {

void DeviceList::Clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
  left_out_ = 0;
}

void DeviceList::Append(std::unique_ptr<DeviceIdentity> record) {
  std::lock_guard lock(mutex_);
  if (!record) return;
  record->key_ = next_key_++;
  records_.push_back(std::move(record));
}

void DeviceList::Replace(std::vector<std::unique_ptr<DeviceIdentity>> records, std::size_t left_out) {
  std::lock_guard lock(mutex_);
  for (auto& record : records) {
    if (record) record->key_ = next_key_++;
  }
  std::erase(records, nullptr);
  records_ = std::move(records);
  left_out_ = left_out;
}

std::size_t DeviceList::LeftOut() const {
  std::lock_guard lock(mutex_);
  return left_out_;
}

DeviceIdentity* DeviceList::Find(std::uint64_t key) const {
  std::lock_guard lock(mutex_);
  for (const auto& record : records_) {
    if (record->key_ == key) return record.get();
  }
  return nullptr;
}

std::size_t DeviceList::Count() const {
  std::lock_guard lock(mutex_);
  return records_.size();
}

DeviceIdentity* DeviceList::At(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return index < records_.size() ? records_[index].get() : nullptr;
}

}  // namespace quillmar
