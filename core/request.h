// The one request being edited: its field texts, its expansion into address entries and its statistics.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/address_entry.h"
#include "core/pending_write.h"
#include "core/request_texts.h"
#include "core/structure_expansion.h"
#include "eip/device_operations.h"
#include "text/wide_string.h"

namespace quillmar {

// Key of the selected device record in the device list (0: none). The request only
// compares it; whoever uses the device looks the record up in the device list first.
using DeviceKey = std::uint64_t;

// What the main window holds when a read starts: the six field texts, the selected
// device and the form (EPath or tag).
struct RequestFields : RequestTexts {
  DeviceKey device = 0;
  bool epath_form = false;
  // The instance and attribute lists take a written 0 as a number (instance 0 addresses the
  // class's own attributes), as the command line asks; in the window a 0 ends the list.
  bool zero_addresses = false;
};

// A token of the tag field: "Name" or "Name:N", N elements of that tag in place of the
// Count field's number (so one request reads a single value and an array side by side).
struct TagToken {
  std::u16string_view name;
  std::optional<std::uint32_t> element_count;
};
TagToken SplitTagCount(std::u16string_view token);

class Request {
 public:
  // The most address entries one request expands to. Every entry costs one connection per
  // read cycle and one table row per refresh, so beyond this neither the device nor the
  // table keeps up. A longer expansion keeps its first kMaxEntries entries in the usual
  // order, and every field list is cut at the same count while it is read, so a text such
  // as "1-4294967295" costs no more than "1-10000".
  static constexpr std::uint32_t kMaxEntries = 10000;
  // Element count of tag entries when the Count field holds no number: one element, the
  // tag itself, which is what a user who leaves the field empty expects.
  static constexpr std::uint32_t kDefaultElementCount = 1;
  // Every device operation waits at most this long.
  static constexpr std::uint32_t kTimeoutSeconds = 10;
  // The Service box gives at most this many characters.
  static constexpr std::size_t kServiceTextLimit = 259;

  Request() = default;
  ~Request();
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // Compares the fields with the stored ones (texts exactly, with case) and rebuilds the
  // entry list when anything differs; histories, extremes and statistics start again then.
  // Returns true when it rebuilt.
  bool TakeRequest(const RequestFields& fields);
  // Destroys all entries under the request lock.
  void FreeEntries();

  // Guards the entry list against being freed or replaced while another thread uses it.
  // Re-entrant, so a holder may call functions that take it again.
  std::recursive_mutex& lock() const { return lock_; }

  // The accessors below are used with the lock held.
  std::uint32_t entry_count() const { return entry_count_; }
  AddressEntry& entry(std::uint32_t index) { return entries_[index]; }
  const AddressEntry& entry(std::uint32_t index) const { return entries_[index]; }
  bool epath_form() const { return fields_.epath_form; }
  DeviceKey device() const { return fields_.device; }
  const RequestFields& fields() const { return fields_; }
  // True when the last rebuild was cut at kMaxEntries.
  bool truncated() const { return truncated_; }
  // Changes whenever the entry list is rebuilt or freed, so that a write made for one list
  // is never sent to whatever entry holds its index in the next.
  std::uint64_t generation() const { return generation_; }

  // One read of entry `index` from the device, with the values cut to their wire widths
  // (service 8 bits; class, instance, attribute and element count 16 bits). The device is
  // called without the request lock; the answer and read status are stored under it, and
  // the read is counted. Returns the device's result, 0 for an index beyond the list.
  int ReadEntry(std::uint32_t index, DeviceOperations& device);
  // Reads entries first .. first+count-1 (those within the list) as ReadEntry reads each,
  // but hands them to the device together so that it may carry them in fewer messages; the
  // answers, statuses and counts stored are those ReadEntry would store. Returns how many
  // reads succeeded.
  std::uint32_t ReadEntries(std::uint32_t first, std::uint32_t count, DeviceOperations& device);
  // A structured tag read in tag form (its answer a structure, 0xA0 0x02 and a handle) becomes
  // one entry per member ("Pump1.Speed", "Pump1.Inner.Count", "Pump1.Running"), each read as a
  // tag of its own from then on; the rest of the list keeps its order around them. The
  // templates come through `device` once per device. Returns true when the list grew (it is
  // then a new list, and the caller reads it again to give the members their values); an
  // answer that cannot be expanded keeps its one entry and is not tried again.
  bool ExpandStructures(DeviceOperations& device);

  // Sends the write as the user made it (Set Attribute Single in EPath form): its own bytes
  // to its own address. A write made for an entry list that has been rebuilt since is
  // dropped without touching anything; otherwise the result becomes the entry's status and
  // is counted.
  WriteOutcome WriteEntry(const PendingWrite& write, DeviceOperations& device);

  // Statistics, written by the worker and read by the user-interface thread.
  std::atomic<std::uint32_t> reads_succeeded{0};
  std::atomic<std::uint32_t> reads_failed{0};
  std::atomic<std::uint32_t> writes_succeeded{0};
  std::atomic<std::uint32_t> writes_failed{0};
  // The entry a read cycle is reading now (the entry count once it is through), so that the
  // window can tell a device that has stopped answering from a long cycle.
  std::atomic<std::uint32_t> cycle_position{0};

 private:
  void Rebuild();
  void ResetStatistics();

  mutable std::recursive_mutex lock_;
  RequestFields fields_;
  std::unique_ptr<AddressEntry[]> entries_;
  std::uint32_t entry_count_ = 0;
  bool truncated_ = false;
  std::uint64_t generation_ = 0;
  StructureExpansion expansion_;
};

}  // namespace quillmar
