// Loading and binding the access library, device searches and device operations.
#include "eip/access_library.h"

#include <memory>
#include <string>

#include "eip/discovery_text_decoding.h"
#include "eip/library/api/tag_name_rules.h"
#include "text/text_encoding.h"

namespace quillmar {

namespace {

std::string Narrow(const WideString& text) {
  return EncodeLocaleNarrow(text.view());
}

// Has the plain function shape that EtherNetIP_BindFunctions calls back; `library` is the address
// of library_ that Load hands over with it.
void* Resolve(void* library, const char* name) {
  return static_cast<const LibraryLoader*>(library)->Resolve(name);
}

// The discovery keys with a number value, and the record field each one fills.
struct NumberKey {
  std::u16string_view key;
  // A pointer to a member, so one loop in ParseDiscoveryText can fill whichever field the key
  // names.
  std::uint32_t DeviceIdentity::*field;
};
constexpr NumberKey kNumberKeys[] = {
    {u"device.port", &DeviceIdentity::port},
    {u"device.vendor_id", &DeviceIdentity::vendor_id},
    {u"device.device_type", &DeviceIdentity::device_type},
    {u"device.product_code", &DeviceIdentity::product_code},
    {u"device.revision_major", &DeviceIdentity::revision_major},
    {u"device.revision_minor", &DeviceIdentity::revision_minor},
    {u"device.status", &DeviceIdentity::status},
    {u"device.serial_number", &DeviceIdentity::serial_number},
};

// The outcome of the thread's last device operation, kept here because the library's own
// record is replaced by the next call of the thread (a batch's end, another wrapper's call).
DeviceOutcome& ThreadOutcome() {
  thread_local DeviceOutcome outcome;
  return outcome;
}

// A refused tag name: says where it cannot be a tag, by the same rules the library applies.
void NoteTagNameFault(DeviceOutcome& outcome, std::string_view name) {
  if (outcome.kind != DeviceOutcome::Kind::kBadArguments) return;
  const std::size_t fault = cipTagNameFault(name.data(), name.size());
  if (fault == CIP_TAG_NAME_FITS) return;
  outcome.tag_name_position = static_cast<std::uint32_t>(fault + 1);
  if (fault >= name.size()) return;
  // The whole character: a lead byte and the continuation bytes of its UTF-8 form.
  std::size_t end = fault + 1;
  while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
  outcome.tag_name_character = std::string(name.substr(fault, end - fault));
}

// A tag answer kept at its own size, so that rows do not each hold a buffer of the large bound.
void KeepTagAnswer(ByteBuffer& response, std::uint32_t size) {
  response.resize(std::min<std::size_t>(size, AccessLibrary::kTagResponseCapacity));
  if (response.capacity() > response.size() + AccessLibrary::kResponseCapacity) response.shrink_to_fit();
}

}  // namespace

DeviceOutcome AccessLibrary::LastOutcome() {
  return ThreadOutcome();
}

// Must run on the thread that made the library call, before that thread makes another, because the
// library's record is fetched here. If the getter is missing or fails, a failed call is noted as a
// default DeviceOutcome. Timeout and capacity are the caller's own values and are added after
// success as well as failure.
void AccessLibrary::NoteOutcome(int result, std::uint32_t timeout_seconds, std::uint32_t capacity) {
  DeviceOutcome outcome = DeviceOutcome::Success();
  if (!result) {
    EtherNetIP_Outcome raw{};
    outcome = functions_.getLastOutcome != nullptr && functions_.getLastOutcome(&raw)
                  ? DeviceOutcome::FromLibrary(raw)
                  : DeviceOutcome();
  }
  outcome.timeout_seconds = timeout_seconds;
  outcome.capacity = capacity;
  ThreadOutcome() = std::move(outcome);
}

bool AccessLibrary::SetTraceCallback(EtherNetIP_TraceCallback callback, void* context) {
  std::shared_lock lock(entry_points_mutex_);
  return functions_.setTraceCallback != nullptr && functions_.setTraceCallback(callback, context) != 0;
}

// Drops any library loaded before, then loads and binds the new one under the exclusive lock, so
// no call sees a half-filled table. The return value is what init gave; when that is 0 the library
// still stays bound and the vendors are still refreshed.
int AccessLibrary::Load(std::u16string_view folder) {
  Unload();
  WideString path(folder);
  path.Append(kLibraryFileName);
  std::unique_lock lock(entry_points_mutex_);
  if (!library_.Load(path.view())) return 0;
  if (!EtherNetIP_BindFunctions(Resolve, &library_, &functions_)) {
    // A library with a missing export is not used at all, so no call can reach half of it.
    ForgetEntryPoints();
    library_.Free();
    return 0;
  }
  const int ready = functions_.init();
  // Released here so that device calls need not wait for the vendor refresh.
  lock.unlock();
  vendors_.Refresh(folder, vendor_source_);
  return ready;
}

void AccessLibrary::Unload() {
  devices_.Clear();
  vendors_.Clear();
  // Waits until the calls that hold the lock shared have returned, so the library is not freed
  // underneath them.
  std::unique_lock lock(entry_points_mutex_);
  // The callback is removed before the library shuts down. The null checks let this run when
  // nothing is bound, as on the first Load.
  if (functions_.setTraceCallback != nullptr) functions_.setTraceCallback(nullptr, nullptr);
  if (functions_.deInit != nullptr) functions_.deInit();
  library_.Free();
  // Still under the exclusive lock: after Free the pointers lead into unloaded code, and the other
  // methods take a non-null pointer as leave to call it.
  ForgetEntryPoints();
}

bool AccessLibrary::AbandonCallsInFlight() {
  // Shared, like the calls it ends: those hold the lock while they wait.
  std::shared_lock lock(entry_points_mutex_);
  return functions_.abandonCalls != nullptr && functions_.abandonCalls() != 0;
}

bool AccessLibrary::IsBound() const {
  std::shared_lock lock(entry_points_mutex_);
  // Load keeps the table only when binding succeeded and clears it otherwise, so this one pointer
  // answers for the library. Entries that may be absent have their own null checks where they are
  // used.
  return functions_.init != nullptr;
}

bool AccessLibrary::OffersBatches() const {
  std::shared_lock lock(entry_points_mutex_);
  return functions_.beginBatch != nullptr && functions_.endBatch != nullptr;
}

void AccessLibrary::ForgetEntryPoints() {
  functions_ = {};
}

std::vector<std::unique_ptr<DeviceIdentity>> ParseDiscoveryText(WideString text, AccessLibrary* owner,
                                                                std::uint32_t* left_out) {
  std::vector<std::unique_ptr<DeviceIdentity>> records;
  if (left_out != nullptr) *left_out = 0;
  DeviceIdentity* current = nullptr;
  WideString line;
  for (int more = text.FirstLine(line); more && !line.IsEmpty(); more = text.NextLine(line)) {
    WideString key;
    if (!line.NextToken(key, u";")) break;
    // What remains of the line after the key's ";" is the value.
    const WideString& value = line;
    if (key == u"device") {
      records.push_back(std::make_unique<DeviceIdentity>(owner));
      current = records.back().get();
      current->address = value;
      continue;
    }
    // The count of devices the text had no room for; it belongs to no record.
    if (key == u"devices.left_out") {
      std::uint32_t count = 0;
      if (left_out != nullptr && ReadUnsignedDecimal(value.view(), count)) *left_out = count;
      continue;
    }
    if (current == nullptr) continue;
    if (key == u"device.product_name") {
      current->product_name = value;
      continue;
    }
    if (key == u"device.advertised") {
      current->advertised = value;
      continue;
    }
    for (const auto& number_key : kNumberKeys) {
      if (key == number_key.key) {
        ReadUnsignedDecimal(value.view(), current->*number_key.field);
        break;
      }
    }
  }
  return records;
}

// The device list is replaced only after the search succeeded; on either return of 0 the earlier
// list stays. The lock covers the library call alone, and decoding, parsing and replacing work on
// the local buffer after it is released.
int AccessLibrary::DiscoverDevices(std::u16string_view broadcast_address, std::int32_t port,
                                   std::uint32_t timeout_seconds) {
  std::string buffer;
  // Goes in as the buffer's capacity and comes back as the length of the text. It is capped again
  // below, so the view cannot reach past the buffer.
  std::uint32_t size = kDiscoveryCapacity;
  {
    std::shared_lock lock(entry_points_mutex_);
    if (functions_.discover == nullptr) return 0;
    buffer.assign(kDiscoveryCapacity, '\0');
    const std::string address = EncodeLocaleNarrow(broadcast_address);
    if (!functions_.discover(address.c_str(), port, timeout_seconds, buffer.data(), &size)) return 0;
  }
  std::uint32_t left_out = 0;
  auto records = ParseDiscoveryText(
      DecodeDiscoveryText(std::string_view(buffer.data(), std::min(size, kDiscoveryCapacity))), this,
      &left_out);
  devices_.Replace(std::move(records), left_out);
  return 1;
}

template <typename Entry, typename Call>
int AccessLibrary::DeviceCall(Entry EtherNetIP_Functions::*entry, const DeviceIdentity& device,
                              std::uint32_t timeout_seconds, ByteBuffer* response, Call call) {
  std::shared_lock lock(entry_points_mutex_);
  const Entry function = functions_.*entry;
  if (function == nullptr) {
    NoteOutcome(0, timeout_seconds);
    return 0;
  }
  if (response != nullptr) response->assign(kResponseCapacity, 0);
  std::uint32_t size = kResponseCapacity;
  const std::string address = Narrow(device.address);
  const int result = call(function, address.c_str(), static_cast<std::int32_t>(device.port), &size) != 0;
  if (response == nullptr) {
    NoteOutcome(result, timeout_seconds);
    return result;
  }
  NoteOutcome(result, timeout_seconds, kResponseCapacity);
  if (!result) return 0;
  response->resize(std::min(size, kResponseCapacity));
  return 1;
}

int AccessLibrary::ReadAttribute(const DeviceIdentity& device, std::uint32_t timeout_seconds,
                                 std::uint8_t service, std::uint16_t class_id, std::uint16_t instance,
                                 std::uint16_t attribute, ByteBuffer& response) {
  return DeviceCall(&EtherNetIP_Functions::read, device, timeout_seconds, &response,
                    [&](auto read, const char* address, std::int32_t port, std::uint32_t* size) {
                      return read(address, port, timeout_seconds, service, class_id, instance, attribute,
                                  response.data(), size);
                    });
}

int AccessLibrary::SendService(const DeviceIdentity& device, std::uint32_t timeout_seconds,
                               std::uint8_t service, std::uint16_t class_id, std::uint16_t instance,
                               std::optional<std::uint16_t> attribute, std::span<const std::uint8_t> data,
                               ByteBuffer& response) {
  if (data.size() > UINT32_MAX) {
    NoteOutcome(0, timeout_seconds);
    return 0;
  }
  return DeviceCall(&EtherNetIP_Functions::sendService, device, timeout_seconds, &response,
                    [&](auto send, const char* address, std::int32_t port, std::uint32_t* size) {
                      return send(address, port, timeout_seconds, service, class_id, instance,
                                  attribute ? static_cast<std::int32_t>(*attribute) : -1, data.data(),
                                  static_cast<std::uint32_t>(data.size()), response.data(), size);
                    });
}

int AccessLibrary::WriteAttribute(const DeviceIdentity& device, std::uint32_t timeout_seconds,
                                  std::uint8_t service, std::uint16_t class_id, std::uint16_t instance,
                                  std::uint16_t attribute, std::span<const std::uint8_t> data) {
  return DeviceCall(&EtherNetIP_Functions::write, device, timeout_seconds, nullptr,
                    [&](auto write, const char* address, std::int32_t port, std::uint32_t*) {
                      return write(address, port, timeout_seconds, service, class_id, instance, attribute,
                                   data.data(), static_cast<std::uint32_t>(data.size()));
                    });
}

int AccessLibrary::ReadTag(const DeviceIdentity& device, std::uint32_t timeout_seconds,
                           std::string_view tag_name, std::uint16_t element_count, ByteBuffer& response) {
  std::shared_lock lock(entry_points_mutex_);
  if (functions_.readByTag == nullptr) {
    NoteOutcome(0, timeout_seconds);
    return 0;
  }
  response.assign(kTagResponseCapacity, 0);
  std::uint32_t size = kTagResponseCapacity;
  const std::string address = Narrow(device.address);
  const std::string tag(tag_name);
  const int result =
      functions_.readByTag(address.c_str(), static_cast<std::int32_t>(device.port), timeout_seconds,
                           tag.c_str(), element_count, response.data(), &size) != 0;
  NoteOutcome(result, timeout_seconds, kTagResponseCapacity);
  if (!result) {
    NoteTagNameFault(ThreadOutcome(), tag);
    // What a failed read leaves, as for every read: the smaller bound of zero bytes.
    response.assign(kResponseCapacity, 0);
    response.shrink_to_fit();
    return 0;
  }
  KeepTagAnswer(response, size);
  return 1;
}

int AccessLibrary::WriteTag(const DeviceIdentity& device, std::uint32_t timeout_seconds,
                            std::string_view tag_name, std::span<const std::uint8_t> data) {
  const std::string tag(tag_name);
  std::shared_lock lock(entry_points_mutex_);
  if (functions_.writeByTag == nullptr) {
    NoteOutcome(0, timeout_seconds);
    return 0;
  }
  const std::string address = Narrow(device.address);
  const int result =
      functions_.writeByTag(address.c_str(), static_cast<std::int32_t>(device.port), timeout_seconds,
                            tag.c_str(), data.data(), static_cast<std::uint32_t>(data.size())) != 0;
  NoteOutcome(result, timeout_seconds);
  if (!result) NoteTagNameFault(ThreadOutcome(), tag);
  return result;
}

// Refuses unless both batch entries exist, so a batch that could not be ended is never begun. A 0
// here is not noted as an outcome, so LastOutcome still speaks of the last read or write.
int AccessLibrary::BeginBatch(const DeviceIdentity& device) {
  std::shared_lock lock(entry_points_mutex_);
  if (functions_.beginBatch == nullptr || functions_.endBatch == nullptr) return 0;
  const std::string address = Narrow(device.address);
  return functions_.beginBatch(address.c_str(), static_cast<std::int32_t>(device.port)) != 0 ? 1 : 0;
}

// Leaves the thread's outcome alone, so the result of the last operation inside the batch can
// still be asked for after it ends.
int AccessLibrary::EndBatch(const DeviceIdentity& device) {
  std::shared_lock lock(entry_points_mutex_);
  if (functions_.beginBatch == nullptr || functions_.endBatch == nullptr) return 0;
  const std::string address = Narrow(device.address);
  return functions_.endBatch(address.c_str(), static_cast<std::int32_t>(device.port)) != 0 ? 1 : 0;
}

// --- routes and connected messaging ---

bool AccessLibrary::OffersRoutes() const {
  std::shared_lock lock(entry_points_mutex_);
  return functions_.setDeviceRoute != nullptr;
}

int AccessLibrary::SetDeviceReach(const DeviceIdentity& device, std::string_view route,
                                  MessagingChoice messaging) {
  std::shared_lock lock(entry_points_mutex_);
  if (functions_.setDeviceRoute == nullptr) return 0;
  const std::string address = Narrow(device.address);
  const std::string path(route);
  return functions_.setDeviceRoute(address.c_str(), static_cast<std::int32_t>(device.port), path.c_str(),
                                   static_cast<std::int32_t>(messaging)) != 0
             ? 1
             : 0;
}

int AccessLibrary::CloseConnections(const DeviceIdentity* device) {
  std::shared_lock lock(entry_points_mutex_);
  if (functions_.closeConnections == nullptr) return 0;
  if (device == nullptr) return functions_.closeConnections(nullptr, 0) != 0 ? 1 : 0;
  const std::string address = Narrow(device->address);
  return functions_.closeConnections(address.c_str(), static_cast<std::int32_t>(device->port)) != 0 ? 1 : 0;
}

int AccessLibrary::SetOriginator(std::uint16_t vendor_id, std::uint32_t serial_number) {
  std::shared_lock lock(entry_points_mutex_);
  if (functions_.setOriginator == nullptr) return 0;
  return functions_.setOriginator(vendor_id, serial_number) != 0 ? 1 : 0;
}

// --- combined reads ---

namespace {

// The exchange failed before any reply could be read: each item would fail the same way alone.
bool ExchangeGotNoAnswer(const DeviceOutcome& exchange) {
  using Kind = DeviceOutcome::Kind;
  return exchange.kind == Kind::kTimeout || exchange.kind == Kind::kConnectionClosed ||
         exchange.kind == Kind::kNoConnection || exchange.kind == Kind::kConnectionRefused;
}

}  // namespace

void AccessLibrary::ReadMany(const DeviceIdentity& device, std::uint32_t timeout_seconds,
                             std::span<DeviceRead> reads) {
  if (functions_.readMultiple == nullptr || reads.size() > UINT32_MAX) {
    for (DeviceRead& read : reads) {
      read.result = read.tag
                        ? ReadTag(device, timeout_seconds, read.tag_name, read.element_count, read.response)
                        : ReadAttribute(device, timeout_seconds, read.service, read.class_id, read.instance,
                                        read.attribute, read.response);
      read.outcome = LastOutcome();
    }
    return;
  }
  std::vector<EtherNetIP_ReadItem> items(reads.size());
  for (std::size_t i = 0; i < reads.size(); ++i) {
    DeviceRead& read = reads[i];
    // Exactly what a single read leaves in a response it could not fill.
    read.response.assign(read.tag ? kTagResponseCapacity : kResponseCapacity, 0);
    read.result = 0;
    items[i] = EtherNetIP_ReadItem{.tagName = read.tag ? read.tag_name.c_str() : nullptr,
                                   .elementCount = read.element_count,
                                   .service = read.service,
                                   .classId = read.class_id,
                                   .instanceId = read.instance,
                                   .attributeId = read.attribute,
                                   .output = read.response.data(),
                                   .outputSize = static_cast<std::uint32_t>(read.response.size()),
                                   .result = 0,
                                   .generalStatus = -1};
  }
  const std::string address = Narrow(device.address);
  const int whole =
      functions_.readMultiple(address.c_str(), static_cast<std::int32_t>(device.port), timeout_seconds,
                              items.data(), static_cast<std::uint32_t>(items.size()), nullptr) != 0;
  // Why the message exchange failed, for every item that got no answer of its own: the call's
  // own failure, or, after a call that attempted every item, the failure of those the device
  // never answered.
  NoteOutcome(0, timeout_seconds, kResponseCapacity);
  const DeviceOutcome exchange = LastOutcome();
  for (std::size_t i = 0; i < reads.size(); ++i) {
    DeviceRead& read = reads[i];
    if (whole && items[i].result != 0) {
      read.result = 1;
      if (read.tag) {
        KeepTagAnswer(read.response, items[i].outputSize);
      } else {
        read.response.resize(std::min(items[i].outputSize, kResponseCapacity));
      }
      read.outcome = DeviceOutcome::Success();
    } else if (items[i].generalStatus > 0) {
      read.outcome = DeviceOutcome();
      read.outcome.kind = DeviceOutcome::Kind::kCipStatus;
      read.outcome.general_status = static_cast<std::uint8_t>(items[i].generalStatus);
      read.outcome.timeout_seconds = timeout_seconds;
      read.outcome.capacity = read.tag ? kTagResponseCapacity : kResponseCapacity;
    } else if (whole && items[i].generalStatus == 0) {
      // Answered, but more than the buffer holds: what the single read says for the same answer.
      read.outcome = DeviceOutcome();
      read.outcome.kind = DeviceOutcome::Kind::kAnswerTooLong;
      read.outcome.timeout_seconds = timeout_seconds;
      read.outcome.capacity = read.tag ? kTagResponseCapacity : kResponseCapacity;
    } else {
      read.outcome = exchange;
    }
  }
  // A failed tag read leaves what a failed single read leaves.
  for (DeviceRead& read : reads) {
    if (read.tag && !read.result) {
      read.response.assign(kResponseCapacity, 0);
      read.response.shrink_to_fit();
    }
  }
  // A packet carries only each reply's general status. Where that leaves the reason open (a
  // reply without a usable answer, or a status whose meaning is in the extended words), the read
  // is asked again on its own, exactly as a cycle without packets would ask it, so the row says
  // why. An item the device never answered (no answer in time, the connection closed or never
  // made) already has its reason: asking it again would only wait out the same silence once
  // more per item.
  for (DeviceRead& read : reads) {
    if (read.result || ExchangeGotNoAnswer(read.outcome)) continue;
    const auto general = read.outcome.general_status;
    const bool explained =
        read.outcome.kind == DeviceOutcome::Kind::kCipStatus && general != 0x01 && general != 0xFF;
    if (explained || read.outcome.kind == DeviceOutcome::Kind::kAnswerTooLong) continue;
    read.result = read.tag
                      ? ReadTag(device, timeout_seconds, read.tag_name, read.element_count, read.response)
                      : ReadAttribute(device, timeout_seconds, read.service, read.class_id, read.instance,
                                      read.attribute, read.response);
    read.outcome = LastOutcome();
  }
}

// --- searches beyond the broadcast ---

bool AccessLibrary::OffersUnicastSearch() const {
  std::shared_lock lock(entry_points_mutex_);
  return functions_.discoverHost != nullptr && functions_.discoverRange != nullptr;
}

// Fills `found` without touching the device list; AddDevices is the way to put the records there.
// Any failure of the library call counts as kUnknownHost, while a call that succeeds without
// yielding a record counts as kSilent.
AccessLibrary::HostAnswer AccessLibrary::AskHost(std::u16string_view host, std::int32_t port,
                                                 std::uint32_t timeout_seconds,
                                                 std::vector<std::unique_ptr<DeviceIdentity>>& found) {
  found.clear();
  // One host answers with one item or a few: a small buffer holds them.
  constexpr std::uint32_t kHostCapacity = 64 * 1024;
  std::string buffer(kHostCapacity, '\0');
  std::uint32_t size = kHostCapacity;
  {
    std::shared_lock lock(entry_points_mutex_);
    if (functions_.discoverHost == nullptr) return HostAnswer::kNotOffered;
    const std::string name = EncodeLocaleNarrow(host);
    if (!functions_.discoverHost(name.c_str(), port, timeout_seconds, buffer.data(), &size))
      return HostAnswer::kUnknownHost;
  }
  found = ParseDiscoveryText(
      DecodeDiscoveryText(std::string_view(buffer.data(), std::min(size, kHostCapacity))), this);
  return found.empty() ? HostAnswer::kSilent : HostAnswer::kAnswered;
}

// Returns one key per record, in the same order. A device already listed with the same address and
// port keeps its entry and key, and the new record is dropped. With B listed under key 7, the
// records A, B, A give A's new key, 7, and A's key again, because the first A is in the list by
// the time the second is looked up.
std::vector<std::uint64_t> AccessLibrary::AddDevices(std::vector<std::unique_ptr<DeviceIdentity>> records) {
  std::vector<std::uint64_t> keys;
  // Held over both the search and the append, so no other holder of this mutex can add the same
  // device in between.
  std::lock_guard lock(devices_.mutex());
  for (auto& record : records) {
    // 0 stands for "not listed" and also keeps the search loop running, so this relies on listed
    // devices having non-zero keys.
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < devices_.Count() && key == 0; ++i) {
      const DeviceIdentity* listed = devices_.At(i);
      if (listed->address == record->address && listed->port == record->port) key = listed->key();
    }
    if (key == 0) {
      // Taken before the move empties `record`; the key is read through it once the list holds the
      // device.
      DeviceIdentity* added = record.get();
      devices_.Append(std::move(record));
      key = added->key();
    }
    keys.push_back(key);
  }
  return keys;
}

namespace {

// Carries the caller's progress function through the library's untyped context pointer. It lives
// on DiscoverRange's stack, so it is valid only until that search returns.
struct RangeProgressCall {
  const AccessLibrary::SearchProgress* progress;
};

// Runs while DiscoverRange holds the entry point lock shared. A progress function that called Load
// or Unload on the same AccessLibrary would wait for a lock that is not released until the search
// ends.
int32_t ForwardRangeProgress(uint32_t asked, uint32_t total, void* context) {
  const auto* call = static_cast<const RangeProgressCall*>(context);
  return (*call->progress)(asked, total) ? 1 : 0;
}

}  // namespace

int AccessLibrary::DiscoverRange(std::u16string_view first, std::u16string_view last, std::int32_t port,
                                 std::uint32_t timeout_seconds, const SearchProgress& progress) {
  std::string buffer;
  std::uint32_t size = kDiscoveryCapacity;
  {
    std::shared_lock lock(entry_points_mutex_);
    if (functions_.discoverRange == nullptr) return 0;
    buffer.assign(kDiscoveryCapacity, '\0');
    const std::string from = EncodeLocaleNarrow(first);
    const std::string to = EncodeLocaleNarrow(last);
    RangeProgressCall call{&progress};
    if (!functions_.discoverRange(from.c_str(), to.c_str(), port, timeout_seconds,
                                  progress ? ForwardRangeProgress : nullptr, &call, buffer.data(), &size)) {
      return 0;
    }
  }
  // A range reaches more devices than a broadcast domain: those that did not fit are said too.
  std::uint32_t left_out = 0;
  auto records = ParseDiscoveryText(
      DecodeDiscoveryText(std::string_view(buffer.data(), std::min(size, kDiscoveryCapacity))), this,
      &left_out);
  devices_.Replace(std::move(records), left_out);
  return 1;
}

}  // namespace quillmar
