// Reading and writing the program's settings through their rows, each value checked against its row on read.
#include "storage/setting_table.h"

#include <algorithm>

namespace quillmar {
namespace {

template <SettingType kType>
constexpr bool Typed(SettingHandle<kType> handle) {
  return handle.row < kSettingRows.size() && handle.Row().type == kType;
}

// Each handle names a row of its own type; a row added without a handle, or a handle on the
// wrong row, stops the build.
static_assert(Typed(setting::kFlags) && Typed(setting::kService) && Typed(setting::kClass) &&
              Typed(setting::kObject) && Typed(setting::kAttribute) && Typed(setting::kTag) &&
              Typed(setting::kCount) && Typed(setting::kRefresh) && Typed(setting::kBroadcastAddress) &&
              Typed(setting::kEPathByteOrder) && Typed(setting::kKeepConnection) &&
              Typed(setting::kTracePane) && Typed(setting::kTracePaneHeight) &&
              Typed(setting::kCombineReads) && Typed(setting::kSearchRange) &&
              Typed(setting::kAddedDevices) && Typed(setting::kMain) && Typed(setting::kDataView) &&
              Typed(setting::kReportHost) && Typed(setting::kUpdateHost) && Typed(setting::kLastCheck) &&
              Typed(setting::kVendorListHost) && Typed(setting::kDownloadLimit) &&
              Typed(setting::kDeviceReach) && Typed(setting::kMessaging) &&
              Typed(setting::kOriginatorVendorId) && Typed(setting::kOriginatorSerial));
static_assert(setting::kOriginatorSerial.row + 1 == kSettingRows.size());

constexpr bool KeysAreUnique() {
  for (std::size_t i = 0; i < kSettingRows.size(); ++i) {
    for (std::size_t j = i + 1; j < kSettingRows.size(); ++j) {
      if (kSettingRows[i].key == kSettingRows[j].key) return false;
    }
  }
  return true;
}
static_assert(KeysAreUnique());

// The stored number, or none when it is missing or does not read as one.
std::optional<std::uint64_t> StoredNumber(SettingsStore& store, std::u16string_view key) {
  // Two defaults that differ tell a missing value from a stored one.
  const std::uint64_t first = store.ReadNumber(key, 0);
  if (first != 0) return first;
  return store.ReadNumber(key, 1) == 0 ? std::optional<std::uint64_t>(0) : std::nullopt;
}

}  // namespace

int OpenProgramSettings(SettingsStore& store) {
  return store.Open(SettingsStore::kRegistry, SettingsStore::kCurrentUser, kSettingsKey);
}

bool ReadSetting(SettingsStore& store, BoolSetting setting) {
  const SettingRow& row = setting.Row();
  const std::optional<std::uint64_t> stored = StoredNumber(store, row.key);
  if (!stored || *stored > 1) return row.number_default != 0;
  return *stored == 1;
}

std::uint32_t ReadSetting(SettingsStore& store, NumberSetting setting) {
  const SettingRow& row = setting.Row();
  const std::optional<std::uint64_t> stored = StoredNumber(store, row.key);
  if (!stored || *stored < row.minimum || *stored > row.maximum) {
    return static_cast<std::uint32_t>(row.number_default);
  }
  return static_cast<std::uint32_t>(*stored);
}

bool ReadStoredSetting(SettingsStore& store, TextSetting setting, WideString& text) {
  const SettingRow& row = setting.Row();
  WideString stored;
  if (!store.ReadString(row.key, stored, row.text_default) || stored.TextLength() > row.limit) return false;
  text = std::move(stored);
  return true;
}

WideString ReadSetting(SettingsStore& store, TextSetting setting) {
  WideString text(setting.Row().text_default);
  ReadStoredSetting(store, setting, text);
  return text;
}

bool ReadSetting(SettingsStore& store, BlockSetting setting, std::vector<std::uint8_t>& bytes) {
  return !bytes.empty() && store.ReadBinary(setting.key(), bytes.data(), bytes.size()) == 1;
}

void WriteSetting(SettingsStore& store, BoolSetting setting, bool value) {
  store.WriteNumber(setting.key(), value ? 1 : 0);
}

void WriteSetting(SettingsStore& store, NumberSetting setting, std::uint32_t value) {
  const SettingRow& row = setting.Row();
  if (value < row.minimum || value > row.maximum) return;
  store.WriteNumber(row.key, value);
}

void WriteSetting(SettingsStore& store, TextSetting setting, std::u16string_view text) {
  const SettingRow& row = setting.Row();
  store.WriteString(row.key, text.substr(0, std::min(text.size(), row.limit)));
}

void WriteSetting(SettingsStore& store, BlockSetting setting, std::span<const std::uint8_t> bytes) {
  store.WriteBinary(setting.key(), bytes.data(), bytes.size());
}

}  // namespace quillmar
