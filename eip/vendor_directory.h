// Vendor numbers to names, from the list file "VendorNames.csv" beside the executable.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/setting_table.h"
#include "storage/settings_store.h"
#include "text/wide_string.h"

namespace quillmar {

// Where a fresh vendor list is downloaded from. The maker's server has no real host here:
// the host is a setting that is empty by default, and an empty host is never contacted.
struct VendorListSource {
  static constexpr std::u16string_view kHostSetting = setting::kVendorListHost.key();
  static constexpr std::u16string_view kPath = u"/services/network_info/get.php?t=ethernetip";
  static constexpr std::u16string_view kAgent = u"EthernetIP";
  // The download runs while the window starts: it may delay the start by this much at most
  // (connecting, waiting for data and the whole transfer are each bounded by it).
  static constexpr std::int64_t kTimeoutMs = 10000;

  WideString host;     // "name" or "name:port"; empty: no download
  WideString ca_file;  // trusted authorities instead of the system's (tests use it)
  std::int64_t timeout_ms = kTimeoutMs;

  // The host from the program's settings (the value "VendorListHost", empty when absent).
  static VendorListSource FromSettings(SettingsStore& store);
  WideString Url() const;
};

struct VendorEntry {
  std::uint32_t number = 0;
  WideString name;
};

class VendorDirectory {
 public:
  // The list file in the given folder (which ends with a separator).
  static WideString ListFilePath(std::u16string_view folder);

  // A list older than this is downloaded again.
  static constexpr std::int64_t kRefreshAgeSeconds = 604800;

  // The folder that keeps the list: the executable's folder (ending with a separator) when
  // it can be written, else the user's cache folder ($XDG_CACHE_HOME or ~/.cache, then
  // "Brevanta/Quillmar/"), as an installed program cannot write beside itself.
  static WideString ListFolder(std::u16string_view executable_folder, bool executable_folder_writable);

  // Downloads the list file into the list folder (the cache folder also when the program
  // lies under /usr) when it is missing or a week old and the source has a host, then
  // loads it. A failed download keeps the list that was there.
  void Refresh(std::u16string_view executable_folder, const VendorListSource& source);
  // 1 when the file could be opened; appends its entries in file order.
  int Load(std::u16string_view list_file);
  // "%u [%s]" and 1 for a known number, "%u" and 0 otherwise; the first entry counts.
  int VendorText(std::uint32_t number, WideString& text) const;
  void Clear() { entries_.clear(); }
  std::size_t Count() const { return entries_.size(); }

 private:
  std::vector<VendorEntry> entries_;
};

// Reads an unsigned decimal number: white space before the digits is skipped, digits run
// to the first other character. Absent when the text does not start with a digit.
bool ReadUnsignedDecimal(std::u16string_view text, std::uint32_t& value);

}  // namespace quillmar
