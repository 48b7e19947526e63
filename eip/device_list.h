// The devices of the last successful search, guarded by a re-entrant lock.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "eip/device_identity.h"

namespace quillmar {

// Other parts of the program keep plain pointers to records; before they use one they
// look it up here by identity while holding the lock, because a new search destroys
// every record of the previous one.
class DeviceList {
 public:
  void Lock() const { mutex_.lock(); }
  void Unlock() const { mutex_.unlock(); }
  std::recursive_mutex& mutex() const { return mutex_; }

  // Each operation takes the lock for itself.
  void Clear();
  void Append(std::unique_ptr<DeviceIdentity> record);
  // Replaces all records at once (one lock for the whole change). `left_out`: how many more
  // devices answered the search that filled the list than it holds.
  void Replace(std::vector<std::unique_ptr<DeviceIdentity>> records, std::size_t left_out = 0);
  std::size_t LeftOut() const;
  // The record with this key, or null when it is no longer listed; valid only while
  // the caller holds the lock.
  DeviceIdentity* Find(std::uint64_t key) const;
  std::size_t Count() const;
  // The record at an index, or null; valid only while the caller holds the lock.
  DeviceIdentity* At(std::size_t index) const;

 private:
  mutable std::recursive_mutex mutex_;
  std::vector<std::unique_ptr<DeviceIdentity>> records_;
  std::uint64_t next_key_ = 1;
  std::size_t left_out_ = 0;
};

}  // namespace quillmar
