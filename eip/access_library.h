// The access library wrapper: loads libEtherNetIP.so, binds its seven required functions (and
// the optional ones where offered), runs device searches into the device list and carries the
// device operations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "eip/device_list.h"
#include "eip/device_operations.h"
#include "eip/library/api/ethernetip_api.h"
#include "eip/vendor_directory.h"
#include "storage/library_loader.h"
#include "text/wide_string.h"

namespace quillmar {

// How a device's requests travel (the library's ETHERNETIP_MESSAGING_* values).
enum class MessagingChoice : std::int32_t { kAutomatic = 0, kConnected = 1, kUnconnected = 2 };

class AccessLibrary {
 public:
  static constexpr std::uint32_t kResponseCapacity = 5000;
  // Tag answers may come in fragments and be much larger: a 1000-element LINT array is
  // 8002 bytes, a 1000-element DINT array 4002. A tag answer is kept up to the largest size a
  // 16-bit length says, 65 535 bytes (16 383 DINTs, 8 191 LINTs, 744 STRINGs); EPath
  // answers stay within one reply and keep the smaller bound.
  static constexpr std::uint32_t kTagResponseCapacity = 65535;
  // Room for the discovery text of a large plant: a device takes at most 495 bytes (widest
  // numbers, 255-byte name), so 1 MiB holds 2118 devices, and still 1043 if every byte of
  // every name were a line break written as its three-byte picture. A search cannot be
  // repeated with a larger buffer (the answers are gone), so the buffer starts this large.
  static constexpr std::uint32_t kDiscoveryCapacity = 1u << 20;
  static constexpr const char16_t* kLibraryFileName = u"libEtherNetIP.so";

  AccessLibrary() = default;
  ~AccessLibrary() { Unload(); }
  AccessLibrary(const AccessLibrary&) = delete;
  AccessLibrary& operator=(const AccessLibrary&) = delete;

  // Loads the library from `folder` (the executable's folder, ending with a separator;
  // never the current folder), binds the seven functions, initialises the library and
  // refreshes the vendor directory from the same folder. The result of the library's
  // initialisation, or 0 when loading or binding failed. The optional functions (batches, last
  // outcome, trace, combined reads, abandoning calls, searches beyond the broadcast domain,
  // services, routes, tag lists) are bound when present; a library without them loads all the same.
  int Load(std::u16string_view folder);
  // Where `Load` downloads a fresh vendor list from; without a host it never does.
  void SetVendorListSource(VendorListSource source) { vendor_source_ = std::move(source); }
  // Empties both lists, de-initialises and releases the library.
  void Unload();
  bool IsBound() const;
  bool OffersBatches() const;

  // 1 when the search succeeded and the device list was rebuilt; 0 leaves the list as it was.
  int DiscoverDevices(std::u16string_view broadcast_address, std::int32_t port,
                      std::uint32_t timeout_seconds);

  DeviceList& devices() { return devices_; }
  const VendorDirectory& vendors() const { return vendors_; }

  // The device operations of a record (DeviceIdentity forwards here).
  int ReadAttribute(const DeviceIdentity& device, std::uint32_t timeout_seconds, std::uint8_t service,
                    std::uint16_t class_id, std::uint16_t instance, std::uint16_t attribute,
                    ByteBuffer& response);
  int WriteAttribute(const DeviceIdentity& device, std::uint32_t timeout_seconds, std::uint8_t service,
                     std::uint16_t class_id, std::uint16_t instance, std::uint16_t attribute,
                     std::span<const std::uint8_t> data);
  int ReadTag(const DeviceIdentity& device, std::uint32_t timeout_seconds, std::string_view tag_name,
              std::uint16_t element_count, ByteBuffer& response);
  int WriteTag(const DeviceIdentity& device, std::uint32_t timeout_seconds, std::string_view tag_name,
               std::span<const std::uint8_t> data);
  // Between these, the calling thread's device operations on the device share one session
  // (see DeviceBatch). 1 on success; 0 when the library offers no batches or refused.
  int BeginBatch(const DeviceIdentity& device);
  int EndBatch(const DeviceIdentity& device);

  // Why the calling thread's last device operation (through any wrapper) ended as it did:
  // the library's own record, taken right after the operation. kNoReason when the library
  // does not offer its outcome record, or before the thread's first operation.
  static DeviceOutcome LastOutcome();
  bool OffersOutcomes() const { return functions_.getLastOutcome != nullptr; }
  // Hands every packet of every thread's calls to `callback` (null: none) where the library
  // offers a trace; false when it does not. Unload ends the trace.
  bool SetTraceCallback(EtherNetIP_TraceCallback callback, void* context);
  bool OffersTrace() const { return functions_.setTraceCallback != nullptr; }
  // Combined reads, an extension of the library (optional like the batches): reads of one
  // device carried together in as few messages as fit, each with the result and response
  // its single read would give. Without the extension the reads go one by one.
  bool OffersCombinedReads() const { return functions_.readMultiple != nullptr; }
  void ReadMany(const DeviceIdentity& device, std::uint32_t timeout_seconds, std::span<DeviceRead> reads);
  // Ends every call in flight at once, and every later one until the library is loaded again:
  // for a program that is closing. False when the library does not offer it (a call in flight
  // then ends at its time-out).
  bool AbandonCallsInFlight();

  // Routes and connected messaging, an extension of the library (optional like the batches).
  bool OffersRoutes() const;
  // The route ("1,3", "2,10.1.2.3,1,0", "none"; empty: the default) and the messaging choice
  // of the device's later operations. 1 when taken; 0 when refused or not offered.
  int SetDeviceReach(const DeviceIdentity& device, std::string_view route, MessagingChoice messaging);
  // Closes the device's connection (null: every connection) when polling stops or the device
  // changes. 0 when not offered.
  int CloseConnections(const DeviceIdentity* device);
  // Our originator vendor id and serial number in later Forward Opens. 0 when not offered.
  int SetOriginator(std::uint16_t vendor_id, std::uint32_t serial_number);

  // Searches beyond the broadcast, an extension of the library (optional like the batches).
  bool OffersUnicastSearch() const;
  enum class HostAnswer { kAnswered, kSilent, kUnknownHost, kNotOffered };
  // Asks one host (name or dotted address) by a unicast ListIdentity; the records of its
  // answer in `found` (not added to the list). kUnknownHost when the name does not resolve
  // or names no single host.
  HostAnswer AskHost(std::u16string_view host, std::int32_t port, std::uint32_t timeout_seconds,
                     std::vector<std::unique_ptr<DeviceIdentity>>& found);
  // Appends the records whose address and port the list does not hold yet; the key of the
  // listed record for each given one, in order (0 where none).
  std::vector<std::uint64_t> AddDevices(std::vector<std::unique_ptr<DeviceIdentity>> records);
  // Called while a range search runs (see EtherNetIP_SearchProgress); false stops it.
  using SearchProgress = std::function<bool(std::uint32_t asked, std::uint32_t total)>;
  // Asks every address from first to last (dotted texts) and rebuilds the device list from
  // the answers, as DiscoverDevices does. 0 leaves the list as it was (no extension, a range
  // the library refuses, a socket error).
  int DiscoverRange(std::u16string_view first, std::u16string_view last, std::int32_t port,
                    std::uint32_t timeout_seconds, const SearchProgress& progress);

  // Any service to any object, an extension of the library (optional like the batches): the
  // commissioning services. `attribute` none: a path of class and instance only. 0 with the
  // reason in LastOutcome, also when the library does not offer it (then OffersServices() is false).
  bool OffersServices() const { return functions_.sendService != nullptr; }
  int SendService(const DeviceIdentity& device, std::uint32_t timeout_seconds, std::uint8_t service,
                  std::uint16_t class_id, std::uint16_t instance, std::optional<std::uint16_t> attribute,
                  std::span<const std::uint8_t> data, ByteBuffer& response);

  // A controller's tag list and templates, an extension of the library (both or neither; see
  // access_library_tags.cpp). One call each of EtherNetIP_ListTags and EtherNetIP_ReadTemplate
  // into `text` (at most kTagTextCapacity bytes); 0 with the reason in LastOutcome.
  static constexpr std::uint32_t kTagTextCapacity = 64u * 1024u;
  bool OffersTagLists() const { return functions_.listTags != nullptr; }
  int ListTags(const DeviceIdentity& device, std::uint32_t timeout_seconds, std::string_view program,
               std::uint32_t start_instance, bool include_system, std::string& text);
  int ReadTemplate(const DeviceIdentity& device, std::uint32_t timeout_seconds, std::uint16_t template_id,
                   std::string& text);

 private:
  void ForgetEntryPoints();
  // Takes the library's record of the operation that just returned `result`.
  void NoteOutcome(int result, std::uint32_t timeout_seconds, std::uint32_t capacity = 0);
  // The frame the four device operations share: under the entry points' lock, `call` gets the
  // bound function (none: the operation fails), the device's address and port and the answer's
  // size; a read (`response` given) gets the answer resized to what came. The outcome is noted.
  template <typename Entry, typename Call>
  int DeviceCall(Entry EtherNetIP_Functions::*entry, const DeviceIdentity& device,
                 std::uint32_t timeout_seconds, ByteBuffer* response, Call call);

  // The worker calls into the library while the window's thread may unload it: every call
  // through an entry point holds this shared, and loading, binding and unloading hold it
  // alone, so the library is never released (nor a pointer cleared) under a running call.
  mutable std::shared_mutex entry_points_mutex_;
  VendorDirectory vendors_;
  VendorListSource vendor_source_;
  LibraryLoader library_;
  EtherNetIP_Functions functions_{};  // all null while no library is loaded
  DeviceList devices_;
};

// Turns the discovery text into device records, exactly as a search fills the list:
// ten "key;value" lines per device, an empty line ends the parse. `left_out` (when given)
// receives the count of the "devices.left_out" line: devices that answered but did not fit.
std::vector<std::unique_ptr<DeviceIdentity>> ParseDiscoveryText(WideString text, AccessLibrary* owner,
                                                                std::uint32_t* left_out = nullptr);

}  // namespace quillmar
