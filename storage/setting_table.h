// The program's stored settings as one table: each setting a typed row with its key, first-start value and
// bounds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "storage/settings_store.h"
#include "text/wide_string.h"

namespace quillmar {

// Every setting of the program lives under this key of the keyed store.
inline constexpr std::u16string_view kSettingsKey = u"Software\\Brevanta\\Quillmar";

// How a setting is stored: on/off and numbers as numbers, texts as texts, blocks as bytes.
enum class SettingType { kBool, kNumber, kText, kBlock };

// One stored setting. A value read that breaks its row (an on/off value other than 0 or 1, a
// number outside its bounds, a text longer than its limit) reads as the first-start value,
// so that a file edited by hand cannot hand the program a value it never writes itself.
struct SettingRow {
  std::u16string_view key;
  SettingType type;
  std::uint64_t number_default = 0;       // kBool (0 or 1) and kNumber
  std::uint64_t minimum = 0;              // kNumber
  std::uint64_t maximum = 0;              // kNumber
  std::u16string_view text_default = {};  // kText
  std::size_t limit = 0;                  // kText: characters; a longer text is cut when written
};

namespace setting_rows {

// A field of the window holds at most this many characters, as a line edit does by default.
inline constexpr std::size_t kFieldText = 32767;
// "name:port" of a host: a name of at most 253 characters, a colon and five digits.
inline constexpr std::size_t kHostText = 259;
// A device's entry with its reach: "host:port|route|messaging;", the route at most 64 characters.
inline constexpr std::size_t kReachEntryText = kHostText + 1 + 64 + 1 + 11 + 1;

constexpr SettingRow Bool(std::u16string_view key, bool fallback) {
  return {.key = key, .type = SettingType::kBool, .number_default = fallback ? 1u : 0u};
}
constexpr SettingRow Number(std::u16string_view key, std::uint64_t fallback, std::uint64_t minimum,
                            std::uint64_t maximum) {
  return {.key = key,
          .type = SettingType::kNumber,
          .number_default = fallback,
          .minimum = minimum,
          .maximum = maximum};
}
constexpr SettingRow Text(std::u16string_view key, std::u16string_view fallback, std::size_t limit) {
  return {.key = key, .type = SettingType::kText, .text_default = fallback, .limit = limit};
}
constexpr SettingRow Block(std::u16string_view key) {
  return {.key = key, .type = SettingType::kBlock};
}

}  // namespace setting_rows

// The table. The keys, value types and first-start values are those files of every earlier
// version hold: never change one, add a row instead.
inline constexpr std::array<SettingRow, 27> kSettingRows = {{
    // The window's option bits (core/main_settings.h names them); the running program keeps
    // bits of its own above these, which are never stored.
    setting_rows::Number(u"Flags", 0x7, 0, 0xFFFF),
    // The six request fields; the Service box gives at most 259 characters.
    setting_rows::Text(u"Service", u"0x0E Get Attribute Single", 259),
    setting_rows::Text(u"Class", u"0x01", setting_rows::kFieldText),
    setting_rows::Text(u"Object", u"1", setting_rows::kFieldText),
    setting_rows::Text(u"Attribute", u"1", setting_rows::kFieldText),
    setting_rows::Text(u"Tag", u"EngineSpeed", setting_rows::kFieldText),
    setting_rows::Text(u"Count", u"1", setting_rows::kFieldText),
    setting_rows::Number(u"Refresh", 1000, 0, 0xFFFFFFFFu),  // the polling period in milliseconds
    setting_rows::Text(u"BroadcastAddress", u"255.255.255.255", setting_rows::kHostText),
    // On: EPath values low byte first (CIP order), in the window and the command line alike.
    setting_rows::Bool(u"EPathByteOrder", false),
    setting_rows::Bool(u"KeepConnection", false),
    setting_rows::Bool(u"TracePane", false),
    setting_rows::Number(u"TracePaneHeight", 200, 0, 0xFFFF),  // pixels
    setting_rows::Bool(u"CombineReads", true),
    // "A-B" or CIDR; empty: the broadcast search.
    setting_rows::Text(u"SearchRange", u"", setting_rows::kHostText),
    // "host:port;host:port", at most 64 hosts, each with "|route|messaging" where one was chosen.
    setting_rows::Text(u"AddedDevices", u"", 64 * setting_rows::kReachEntryText),
    // The main window's placement and its column layout: used only when stored.
    setting_rows::Text(u"Main", u"", setting_rows::kHostText),
    setting_rows::Block(u"DataView"),
    // The three services' hosts: empty by default, and an empty host is never contacted.
    setting_rows::Text(u"ReportHost", u"", setting_rows::kHostText),
    setting_rows::Text(u"UpdateHost", u"", setting_rows::kHostText),
    // The last update check (seconds since 1970), kept by the update checker itself under
    // this key; it keeps the version the user declined beside it, under the key + "Version".
    setting_rows::Number(u"LastCheck", 0, 0, 0xFFFFFFFFu),
    setting_rows::Text(u"VendorListHost", u"", setting_rows::kHostText),
    // The largest file an update may fetch, in MiB.
    setting_rows::Number(u"DownloadLimit", 256, 1, 4096),
    // The route and messaging chosen for found devices, entries as in AddedDevices.
    setting_rows::Text(u"DeviceReach", u"", 64 * setting_rows::kReachEntryText),
    // How a device without a choice of its own is reached: 0 automatic, 1 connected, 2 unconnected.
    setting_rows::Number(u"Messaging", 0, 0, 2),
    // Our originator in Forward Opens; 0: the library's own (vendor id 0xFFFE, a drawn serial).
    setting_rows::Number(u"OriginatorVendorId", 0, 0, 0xFFFF),
    setting_rows::Number(u"OriginatorSerial", 0, 0, 0xFFFFFFFFu),
}};

// A setting of the table, typed by how it is stored, so that it can only be read as that.
template <SettingType kType>
struct SettingHandle {
  std::size_t row;
  constexpr const SettingRow& Row() const { return kSettingRows[row]; }
  constexpr std::u16string_view key() const { return Row().key; }
};
using BoolSetting = SettingHandle<SettingType::kBool>;
using NumberSetting = SettingHandle<SettingType::kNumber>;
using TextSetting = SettingHandle<SettingType::kText>;
using BlockSetting = SettingHandle<SettingType::kBlock>;

namespace setting {
inline constexpr NumberSetting kFlags{0};
inline constexpr TextSetting kService{1};
inline constexpr TextSetting kClass{2};
inline constexpr TextSetting kObject{3};
inline constexpr TextSetting kAttribute{4};
inline constexpr TextSetting kTag{5};
inline constexpr TextSetting kCount{6};
inline constexpr NumberSetting kRefresh{7};
inline constexpr TextSetting kBroadcastAddress{8};
inline constexpr BoolSetting kEPathByteOrder{9};
inline constexpr BoolSetting kKeepConnection{10};
inline constexpr BoolSetting kTracePane{11};
inline constexpr NumberSetting kTracePaneHeight{12};
inline constexpr BoolSetting kCombineReads{13};
inline constexpr TextSetting kSearchRange{14};
inline constexpr TextSetting kAddedDevices{15};
inline constexpr TextSetting kMain{16};
inline constexpr BlockSetting kDataView{17};
inline constexpr TextSetting kReportHost{18};
inline constexpr TextSetting kUpdateHost{19};
inline constexpr NumberSetting kLastCheck{20};
inline constexpr TextSetting kVendorListHost{21};
inline constexpr NumberSetting kDownloadLimit{22};
inline constexpr TextSetting kDeviceReach{23};
inline constexpr NumberSetting kMessaging{24};
inline constexpr NumberSetting kOriginatorVendorId{25};
inline constexpr NumberSetting kOriginatorSerial{26};
}  // namespace setting

// Opens the program's settings (the keyed store under kSettingsKey); 1 on success.
int OpenProgramSettings(SettingsStore& store);

// Reads through the row: a value that is missing or breaks the row gives its first-start value.
bool ReadSetting(SettingsStore& store, BoolSetting setting);
std::uint32_t ReadSetting(SettingsStore& store, NumberSetting setting);
WideString ReadSetting(SettingsStore& store, TextSetting setting);
// True only when the text is stored and keeps to its row (for settings used only when stored).
bool ReadStoredSetting(SettingsStore& store, TextSetting setting, WideString& text);
// True only when exactly `bytes.size()` bytes are stored; `bytes` then holds them.
bool ReadSetting(SettingsStore& store, BlockSetting setting, std::vector<std::uint8_t>& bytes);

void WriteSetting(SettingsStore& store, BoolSetting setting, bool value);
// A number outside the row's bounds is not written.
void WriteSetting(SettingsStore& store, NumberSetting setting, std::uint32_t value);
// Cut at the row's limit.
void WriteSetting(SettingsStore& store, TextSetting setting, std::u16string_view text);
void WriteSetting(SettingsStore& store, BlockSetting setting, std::span<const std::uint8_t> bytes);

}  // namespace quillmar
