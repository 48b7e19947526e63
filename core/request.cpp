// The one request being edited: its field texts, its expansion into address entries and its statistics.
#include "core/request.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "core/request_number_list.h"
#include "eip/library/codes/cip_codes.h"

namespace quillmar {
namespace {

bool SameFields(const RequestFields& a, const RequestFields& b) {
  return a.service == b.service && a.class_text == b.class_text && a.instance == b.instance &&
         a.attribute == b.attribute && a.tag == b.tag && a.count == b.count && a.device == b.device &&
         a.epath_form == b.epath_form && a.zero_addresses == b.zero_addresses;
}

}  // namespace

TagToken SplitTagCount(std::u16string_view token) {
  TagToken tag{token, std::nullopt};
  const std::size_t colon = token.rfind(u':');
  if (colon == std::u16string_view::npos || colon == 0 || colon + 1 >= token.size()) return tag;
  // Only digits after the last colon: a scoped name ("Program:Main.Speed") has letters there.
  std::uint64_t count = 0;
  for (const char16_t c : token.substr(colon + 1)) {
    if (c < u'0' || c > u'9') return tag;
    count = std::min<std::uint64_t>(count * 10 + static_cast<std::uint64_t>(c - u'0'), 0xFFFFFFFFu);
  }
  if (count == 0) return tag;
  tag.name = token.substr(0, colon);
  tag.element_count = static_cast<std::uint32_t>(count);
  return tag;
}

Request::~Request() { FreeEntries(); }

bool Request::TakeRequest(const RequestFields& fields) {
  RequestFields taken = fields;
  if (taken.service.TextLength() > kServiceTextLimit) {
    taken.service = taken.service.view().substr(0, kServiceTextLimit);
  }
  std::lock_guard guard(lock_);
  if (SameFields(taken, fields_)) return false;
  fields_ = std::move(taken);
  Rebuild();
  return true;
}

void Request::FreeEntries() {
  std::lock_guard guard(lock_);
  entries_.reset();
  entry_count_ = 0;
  ++generation_;
}

void Request::ResetStatistics() {
  reads_succeeded = 0;
  reads_failed = 0;
  writes_succeeded = 0;
  writes_failed = 0;
}

void Request::Rebuild() {
  std::vector<std::uint32_t> services, classes, instances, attributes, tags, counts;
  for (auto* list : {&services, &classes, &instances, &attributes, &tags, &counts}) list->reserve(10);
  bool complete = true;
  complete &= ParseNumberList(fields_.service, NumberListMode::kNumbers, services, kMaxEntries);
  complete &= ParseNumberList(fields_.class_text, NumberListMode::kNumbers, classes, kMaxEntries);
  const NumberListMode addresses =
      fields_.zero_addresses ? NumberListMode::kNumbersWithZero : NumberListMode::kNumbers;
  complete &= ParseNumberList(fields_.instance, addresses, instances, kMaxEntries);
  complete &= ParseNumberList(fields_.attribute, addresses, attributes, kMaxEntries);
  const bool tags_complete = ParseNumberList(fields_.tag, NumberListMode::kCountOnly, tags, kMaxEntries);
  ParseNumberList(fields_.count, NumberListMode::kNumbers, counts, 1);
  FreeEntries();
  truncated_ = false;

  std::uint64_t count = 0;
  if (fields_.epath_form) {
    // Each list holds at most kMaxEntries numbers, so the product fits in 64 bits.
    count = static_cast<std::uint64_t>(services.size()) * classes.size() * instances.size() * attributes.size();
    truncated_ = !complete && count > 0;
  } else {
    count = tags.size();
    truncated_ = !tags_complete;
  }
  if (count > kMaxEntries) {
    count = kMaxEntries;
    truncated_ = true;
  }
  ResetStatistics();
  if (count == 0) return;

  std::unique_ptr<AddressEntry[]> entries(new (std::nothrow) AddressEntry[count]);
  if (!entries) return;

  if (fields_.epath_form) {
    // Nested order: attribute varies fastest, service slowest.
    const std::uint64_t per_instance = attributes.size();
    const std::uint64_t per_class = per_instance * instances.size();
    const std::uint64_t per_service = per_class * classes.size();
    for (std::uint64_t index = 0; index < count; ++index) {
      AddressEntry& entry = entries[index];
      entry.service = services[index / per_service];
      entry.class_id = classes[(index / per_class) % classes.size()];
      entry.instance = instances[(index / per_instance) % instances.size()];
      entry.attribute = attributes[index % per_instance];
    }
  } else {
    const std::uint32_t element_count = counts.empty() ? kDefaultElementCount : counts.front();
    std::u16string_view rest = fields_.tag;
    std::u16string_view token;
    for (std::uint64_t index = 0; index < count; ++index) {
      AddressEntry& entry = entries[index];
      entry.element_count = element_count;
      if (TakeFieldToken(rest, u",;", token)) {
        const TagToken tag = SplitTagCount(token);
        entry.tag_name = tag.name;
        if (tag.element_count) entry.element_count = *tag.element_count;
      }
    }
  }
  entries_ = std::move(entries);
  entry_count_ = static_cast<std::uint32_t>(count);
}

int Request::ReadEntry(std::uint32_t index, DeviceOperations& device) {
  bool epath = false;
  std::uint32_t service = 0, class_id = 0, instance = 0, attribute = 0, element_count = 0;
  WideString tag_name;
  ByteBuffer response;
  {
    std::lock_guard guard(lock_);
    if (index >= entry_count_) return 0;
    const AddressEntry& source = entries_[index];
    epath = fields_.epath_form;
    service = source.service;
    class_id = source.class_id;
    instance = source.instance;
    attribute = source.attribute;
    element_count = source.element_count;
    tag_name = source.tag_name;
    response = source.response;
  }
  int result = 0;
  if (epath) {
    result = device.ReadAttribute(kTimeoutSeconds, static_cast<std::uint8_t>(service),
                                  static_cast<std::uint16_t>(class_id), static_cast<std::uint16_t>(instance),
                                  static_cast<std::uint16_t>(attribute), response);
  } else {
    result = device.ReadTag(kTimeoutSeconds, tag_name.ToNarrow(), static_cast<std::uint16_t>(element_count),
                            response);
  }
  result = result ? 1 : 0;
  DeviceOutcome outcome = result ? DeviceOutcome::Success() : device.LastOutcome();
  {
    std::lock_guard guard(lock_);
    // Only the worker rebuilds the list, so the entry is still the one that was read.
    if (index < entry_count_) {
      entries_[index].response = std::move(response);
      entries_[index].read_status = result;
      entries_[index].outcome = std::move(outcome);
    }
  }
  (result ? reads_succeeded : reads_failed) += 1;
  return result;
}

std::uint32_t Request::ReadEntries(std::uint32_t first, std::uint32_t count, DeviceOperations& device) {
  std::vector<DeviceRead> reads;
  {
    std::lock_guard guard(lock_);
    if (first >= entry_count_) return 0;
    count = std::min(count, entry_count_ - first);
    reads.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const AddressEntry& source = entries_[first + i];
      DeviceRead& read = reads[i];
      // The same cuts to wire widths as ReadEntry.
      read.tag = !fields_.epath_form;
      read.service = static_cast<std::uint8_t>(source.service);
      read.class_id = static_cast<std::uint16_t>(source.class_id);
      read.instance = static_cast<std::uint16_t>(source.instance);
      read.attribute = static_cast<std::uint16_t>(source.attribute);
      if (read.tag) read.tag_name = WideString(source.tag_name).ToNarrow();
      read.element_count = static_cast<std::uint16_t>(source.element_count);
      read.response = source.response;
    }
  }
  device.ReadMany(kTimeoutSeconds, reads);
  std::uint32_t succeeded = 0;
  {
    std::lock_guard guard(lock_);
    for (std::uint32_t i = 0; i < count; ++i) {
      const int result = reads[i].result ? 1 : 0;
      if (first + i < entry_count_) {
        entries_[first + i].response = std::move(reads[i].response);
        entries_[first + i].read_status = result;
        entries_[first + i].outcome = std::move(reads[i].outcome);
      }
      succeeded += static_cast<std::uint32_t>(result);
    }
  }
  reads_succeeded += succeeded;
  reads_failed += count - succeeded;
  return succeeded;
}

bool Request::ExpandStructures(DeviceOperations& device) {
  struct Found {
    std::uint32_t index = 0;
    std::string name;
    std::uint32_t element_count = 0;
    std::uint16_t handle = 0;
    std::vector<MemberAddress> members;
  };
  std::vector<Found> found;
  std::uint64_t generation = 0;
  DeviceKey device_key = 0;
  {
    std::lock_guard guard(lock_);
    if (fields_.epath_form) return false;
    generation = generation_;
    device_key = fields_.device;
    for (std::uint32_t i = 0; i < entry_count_; ++i) {
      const AddressEntry& entry = entries_[i];
      if (entry.read_status != 1 || entry.structure_kept_whole) continue;
      if (const auto handle = StructureExpansion::StructureHandleOf(entry.response))
        found.push_back({i, WideString(entry.tag_name).ToNarrow(), entry.element_count, *handle, {}});
    }
  }
  if (found.empty()) return false;
  // Templates and the tag list are read without the lock; only this thread rebuilds the list.
  for (Found& structure : found)
    structure.members =
        expansion_.Expand(device_key, device, structure.name, structure.element_count, structure.handle);

  std::lock_guard guard(lock_);
  if (generation != generation_) return false;
  std::uint64_t size = 0;
  bool grew = false;
  for (Found& structure : found) {
    if (structure.members.empty()) entries_[structure.index].structure_kept_whole = true;
    grew |= !structure.members.empty();
    size += structure.members.empty() ? 1 : structure.members.size();
  }
  if (!grew) return false;
  size += entry_count_ - found.size();
  if (size > kMaxEntries) {
    size = kMaxEntries;
    truncated_ = true;
  }
  std::unique_ptr<AddressEntry[]> entries(new (std::nothrow) AddressEntry[size]);
  if (!entries) return false;
  // Entries hold their history's lock, so the kept ones are copied field by field; their
  // history starts again with the new list, as after any rebuild.
  std::uint64_t out = 0;
  std::size_t next = 0;
  for (std::uint32_t i = 0; i < entry_count_ && out < size; ++i) {
    if (next < found.size() && found[next].index == i && !found[next].members.empty()) {
      for (const MemberAddress& member : found[next].members) {
        if (out >= size) break;
        AddressEntry& row = entries[out++];
        row.tag_name.FromNarrow(member.name);
        row.element_count = member.element_count;
      }
      ++next;
      continue;
    }
    if (next < found.size() && found[next].index == i) ++next;
    const AddressEntry& kept = entries_[i];
    AddressEntry& row = entries[out++];
    row.tag_name = kept.tag_name;
    row.element_count = kept.element_count;
    row.response = kept.response;
    row.maximum = kept.maximum;
    row.minimum = kept.minimum;
    row.read_status = kept.read_status;
    row.outcome = kept.outcome;
    row.structure_kept_whole = kept.structure_kept_whole;
  }
  entries_ = std::move(entries);
  entry_count_ = static_cast<std::uint32_t>(size);
  ++generation_;
  return true;
}

WriteOutcome Request::WriteEntry(const PendingWrite& write, DeviceOperations& device) {
  {
    std::lock_guard guard(lock_);
    if (write.list_generation != generation_ || write.row >= entry_count_) return WriteOutcome::kListChanged;
  }
  int result = 0;
  if (write.epath_form) {
    result = device.WriteAttribute(
        kTimeoutSeconds, cip::kSetAttributeSingle, static_cast<std::uint16_t>(write.class_id),
        static_cast<std::uint16_t>(write.instance), static_cast<std::uint16_t>(write.attribute), write.data);
  } else {
    WideString tag_name = write.tag_name;  // the narrow form is kept in the string
    result = device.WriteTag(kTimeoutSeconds, tag_name.ToNarrow(), write.data);
  }
  result = result ? 1 : 0;
  DeviceOutcome outcome = result ? DeviceOutcome::Success() : device.LastOutcome();
  {
    std::lock_guard guard(lock_);
    if (write.list_generation == generation_ && write.row < entry_count_) {
      entries_[write.row].write_data = write.data;
      entries_[write.row].read_status = result;
      entries_[write.row].outcome = std::move(outcome);
    }
  }
  (result ? writes_succeeded : writes_failed) += 1;
  return result ? WriteOutcome::kWritten : WriteOutcome::kFailed;
}

}  // namespace quillmar
