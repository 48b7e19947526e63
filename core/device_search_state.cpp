// The search's state, the hosts added by hand and the notices of a search that found nothing.
#include "core/device_search_state.h"

#include <algorithm>

#include "core/options_choices.h"
#include "eip/library/codes/cip_codes.h"
#include "resources/string_table.h"
#include "text/text_encoding.h"

namespace quillmar {

WideString HostText(const HostAndPort& host) {
  return WideString(DecodeUtf8(host.host + ":" + std::to_string(host.port)));
}

WideString DeviceItemText(const WideString& product_name, const WideString& address, std::uint32_t port) {
  WideString text;
  if (port != 0 && port != cip::kEtherNetIpPort) {
    text.Format(u"%s - %s:%u", product_name, address, static_cast<unsigned>(port));
  } else {
    text.Format(u"%s - %s", product_name, address);
  }
  return text;
}

bool DeviceSearchState::IsHidden(std::uint64_t key) const {
  return std::find(hidden_.begin(), hidden_.end(), key) != hidden_.end();
}

bool DeviceSearchState::Begin(std::u16string_view range_text) {
  searching_ = true;
  hidden_.clear();
  range_search_ = ParseAddressRange(EncodeUtf8(range_text)).range.has_value();
  stop_ = false;
  asked_ = 0;
  total_ = 0;
  return range_search_;
}

bool DeviceSearchState::Progress(std::uint32_t asked, std::uint32_t total) {
  if (!searching_) return false;
  asked_ = asked;
  total_ = total;
  return true;
}

bool DeviceSearchState::End() {
  searching_ = false;
  return range_search_ && stop_.load();
}

namespace {

bool SameHost(const HostAndPort& a, const HostAndPort& b) {
  return a.host == b.host && a.port == b.port;
}

// The entry of host:port in `entries` (const or not); null when there is none.
template <typename Entries>
auto* FindEntry(Entries& entries, const HostAndPort& host) {
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const DeviceReachEntry& entry) { return SameHost(entry.host, host); });
  return found == entries.end() ? nullptr : &*found;
}

}  // namespace

void DeviceSearchState::LoadAdded(std::u16string_view text) {
  std::lock_guard lock(added_lock_);
  added_ = ReadDeviceReachList(EncodeUtf8(text), cip::kEtherNetIpPort);
}

WideString DeviceSearchState::AddedText() const {
  std::lock_guard lock(added_lock_);
  return WideString(DecodeUtf8(DeviceReachListText(added_)));
}

std::vector<HostAndPort> DeviceSearchState::added() const {
  std::lock_guard lock(added_lock_);
  std::vector<HostAndPort> hosts;
  hosts.reserve(added_.size());
  for (const DeviceReachEntry& entry : added_) hosts.push_back(entry.host);
  return hosts;
}

void DeviceSearchState::KeepAdded(const HostAndPort& host, const DeviceReachChoice& reach) {
  std::lock_guard lock(added_lock_);
  if (DeviceReachEntry* known = FindEntry(added_, host)) {
    known->reach = reach;
  } else if (added_.size() < kMaxAddedDevices) {
    added_.push_back({host, reach});
  } else {
    return;
  }
  // The added device's own entry holds its reach from now on.
  std::erase_if(found_reach_, [&](const DeviceReachEntry& entry) { return SameHost(entry.host, host); });
}

void DeviceSearchState::ForgetAdded(const HostAndPort& host) {
  std::lock_guard lock(added_lock_);
  std::erase_if(added_, [&](const DeviceReachEntry& entry) { return SameHost(entry.host, host); });
}

void DeviceSearchState::LoadFoundReach(std::u16string_view text) {
  std::lock_guard lock(added_lock_);
  found_reach_ = ReadDeviceReachList(EncodeUtf8(text), cip::kEtherNetIpPort);
  std::erase_if(found_reach_, [](const DeviceReachEntry& entry) { return entry.reach.IsDefault(); });
}

WideString DeviceSearchState::FoundReachText() const {
  std::lock_guard lock(added_lock_);
  return WideString(DecodeUtf8(DeviceReachListText(found_reach_)));
}

DeviceReachChoice DeviceSearchState::ReachOf(const HostAndPort& host) const {
  std::lock_guard lock(added_lock_);
  if (const DeviceReachEntry* entry = FindEntry(added_, host)) return entry->reach;
  if (const DeviceReachEntry* entry = FindEntry(found_reach_, host)) return entry->reach;
  return {};
}

bool DeviceSearchState::SetReach(const HostAndPort& host, const DeviceReachChoice& reach) {
  std::lock_guard lock(added_lock_);
  if (DeviceReachEntry* entry = FindEntry(added_, host)) {
    entry->reach = reach;
    return true;
  }
  if (reach.IsDefault()) {
    std::erase_if(found_reach_, [&](const DeviceReachEntry& entry) { return SameHost(entry.host, host); });
    return true;
  }
  if (DeviceReachEntry* entry = FindEntry(found_reach_, host)) {
    entry->reach = reach;
    return true;
  }
  if (found_reach_.size() >= kMaxAddedDevices) return false;
  found_reach_.push_back({host, reach});
  return true;
}

std::optional<HostAndPort> DeviceSearchState::TakePendingAdd() {
  std::optional<HostAndPort> host = std::move(pending_add_);
  pending_add_.reset();
  return host;
}

WideString DeviceSearchState::NothingFoundNotice(bool range_search, bool stopped, bool unicast_offered,
                                                 const WideString& broadcast, const WideString& range,
                                                 const InterfaceSource& interfaces,
                                                 ResourceTextSource& texts) {
  WideString notice;
  if (stopped) return notice;  // the search's own notice already says it did not ask every address
  if (range_search && !unicast_offered) {
    texts.LoadResourceText(kTextUnicastNotOffered, &notice);
  } else if (range_search) {
    notice = texts.FormatText(kTextNoDeviceInRange, range);
  } else {
    const WideString place = SearchPlaceText(broadcast, interfaces, texts);
    notice = texts.FormatText(kTextNoDeviceOn, broadcast, place);
  }
  return notice;
}

WideString DeviceSearchState::SearchPlaceText(const WideString& broadcast, const InterfaceSource& interfaces,
                                              ResourceTextSource& texts) {
  WideString place;
  if (broadcast.view() == u"255.255.255.255") {
    ResourceTextSource own(ResourceTable::Program(), texts.Language());
    place = own.LoadResourceText(kTextAllInterfaces);
    return place;
  }
  InterfaceEnumerator enumerator(interfaces);
  enumerator.Enumerate();
  for (const WideString& item : BroadcastItems(enumerator)) {
    if (BroadcastFromItem(item.view()).view() != broadcast.view()) continue;
    const std::u16string_view text = item.view();
    const std::size_t dash = text.find(u" - ");
    if (dash != std::u16string_view::npos) {
      if (!place.IsEmpty()) place.Append(u", ");
      place.Append(text.substr(dash + 3));
    }
  }
  if (place.IsEmpty()) place = u"?";
  return place;
}

}  // namespace quillmar
