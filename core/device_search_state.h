// The device search as the window runs it: whether one runs and how far a range search has come,
// the Stop the user asked for, the hosts added by hand and what the status line says of a search.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/address_range.h"
#include "core/device_reach_book.h"
#include "net/interface_list.h"
#include "resources/resource_text_source.h"
#include "text/wide_string.h"

namespace quillmar {

// The text a device added by hand is shown and kept with: "host:port".
WideString HostText(const HostAndPort& host);

// A device's item in the device box: "name - address", with ":port" when the port is not
// the EtherNet/IP port.
WideString DeviceItemText(const WideString& product_name, const WideString& address, std::uint32_t port);

class DeviceSearchState {
 public:
  // A search starts over `range_text` (empty or not a range: the broadcast); true for a range search.
  bool Begin(std::u16string_view range_text);
  // A range search has asked `asked` of `total` addresses; false when no search runs.
  bool Progress(std::uint32_t asked, std::uint32_t total);
  // The search has ended; true when it was a range search that the user stopped.
  bool End();
  bool searching() const { return searching_; }
  bool range_search() const { return range_search_; }
  std::uint32_t asked() const { return asked_; }
  std::uint32_t total() const { return total_; }
  // The Stop button; the worker looks at it between the addresses of a range search.
  void RequestStop() { stop_ = true; }
  bool stop_requested() const { return stop_.load(); }

  // The hosts added by hand as the settings keep them: "host:port" entries separated by ';',
  // each with "|route|messaging" after it where the user chose either (see DeviceReachEntryText).
  void LoadAdded(std::u16string_view text);
  WideString AddedText() const;
  // Any thread (the worker asks them at every search).
  std::vector<HostAndPort> added() const;
  // A host that answered is kept, once, up to kMaxAddedDevices, with the reach it was added with.
  void KeepAdded(const HostAndPort& host, const DeviceReachChoice& reach = {});
  void ForgetAdded(const HostAndPort& host);
  // The reach chosen for found devices (the same entries; only those not added by hand).
  void LoadFoundReach(std::u16string_view text);
  WideString FoundReachText() const;
  // The reach chosen for the device at host:port: an added device's own, else a found one's,
  // else the default.
  DeviceReachChoice ReachOf(const HostAndPort& host) const;
  // Kept with the added device of that host:port, else among the found devices' (at most
  // kMaxAddedDevices; a default reach leaves no entry). False when there is no room.
  bool SetReach(const HostAndPort& host, const DeviceReachChoice& reach);
  // A device forgotten by the user leaves the device box at once, not at the next search
  // (which no longer asks it); Begin lets every device be shown again.
  void HideDevice(std::uint64_t key) { hidden_.push_back(key); }
  bool IsHidden(std::uint64_t key) const;
  // The host of the add-device command under way.
  void set_pending_add(HostAndPort host, DeviceReachChoice reach = {}) {
    pending_add_ = std::move(host);
    pending_reach_ = std::move(reach);
  }
  std::optional<HostAndPort> TakePendingAdd();
  // The reach the pending host was asked with.
  const DeviceReachChoice& pending_reach() const { return pending_reach_; }

  // Why a search that found no device found none: where it looked and what to try.
  // `stopped` from End; `unicast_offered` whether the library can ask address by address.
  static WideString NothingFoundNotice(bool range_search, bool stopped, bool unicast_offered,
                                       const WideString& broadcast, const WideString& range,
                                       const InterfaceSource& interfaces, ResourceTextSource& texts);
  // The names of the interfaces that have `broadcast`, "a, b"; "?" when none has it.
  static WideString SearchPlaceText(const WideString& broadcast, const InterfaceSource& interfaces,
                                    ResourceTextSource& texts);

 private:
  bool searching_ = false;
  bool range_search_ = false;
  std::atomic<bool> stop_{false};
  std::uint32_t asked_ = 0;
  std::uint32_t total_ = 0;
  std::optional<HostAndPort> pending_add_;
  DeviceReachChoice pending_reach_;
  mutable std::mutex added_lock_;
  std::vector<DeviceReachEntry> added_;
  std::vector<DeviceReachEntry> found_reach_;
  std::vector<std::uint64_t> hidden_;
};

}  // namespace quillmar
