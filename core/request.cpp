// The one request being edited: its field texts, its expansion into address entries and its statistics.
#include "core/request.h"

#include <new>
#include <vector>

#include "core/request_number_list.h"
#include "eip/library/cip_codes.h"

namespace quillmar {
namespace {

bool SameFields(const RequestFields& a, const RequestFields& b) {
  return a.service == b.service && a.class_text == b.class_text && a.instance == b.instance &&
         a.attribute == b.attribute && a.tag == b.tag && a.count == b.count && a.device == b.device &&
         a.epath_form == b.epath_form;
}

}  // namespace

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
  complete &= ParseNumberList(fields_.instance, NumberListMode::kNumbers, instances, kMaxEntries);
  complete &= ParseNumberList(fields_.attribute, NumberListMode::kNumbers, attributes, kMaxEntries);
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
      if (TakeFieldToken(rest, u",;", token)) entry.tag_name = token;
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
  {
    std::lock_guard guard(lock_);
    // Only the worker rebuilds the list, so the entry is still the one that was read.
    if (index < entry_count_) {
      entries_[index].response = std::move(response);
      entries_[index].read_status = result;
    }
  }
  (result ? reads_succeeded : reads_failed) += 1;
  return result;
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
  {
    std::lock_guard guard(lock_);
    if (write.list_generation == generation_ && write.row < entry_count_) {
      entries_[write.row].write_data = write.data;
      entries_[write.row].read_status = result;
    }
  }
  (result ? writes_succeeded : writes_failed) += 1;
  return result ? WriteOutcome::kWritten : WriteOutcome::kFailed;
}

}  // namespace quillmar
