// Reading and writing the main window's settings, driven by one table of values with their defaults.
#include "core/main_settings.h"

#include <algorithm>
#include <array>

#include "core/address_range.h"
#include "core/request.h"
#include "core/request_names.h"
#include "eip/library/cip_codes.h"
#include "text/text_encoding.h"

namespace quillmar {
namespace {

enum class SettingKind { kNumber, kText };

// One stored value: its name, where it lives in MainSettings, and its first-start value.
// Numbers are kept with `mask` applied; texts are written at most `limit` characters long.
struct SettingRow {
  std::u16string_view key;
  SettingKind kind;
  std::uint32_t MainSettings::*number = nullptr;
  WideString RequestTexts::*request_text = nullptr;  // one of the six request texts, or
  WideString MainSettings::*own_text = nullptr;      // a text of the settings themselves
  std::uint32_t number_default = 0;
  WideString (*text_default)() = nullptr;
  std::uint32_t mask = 0xFFFFFFFFu;
  std::size_t limit = SIZE_MAX;
  // A text read from the store passes through this first (none: taken as stored).
  WideString (*clean)(const WideString&) = nullptr;
};

constexpr SettingRow Number(std::u16string_view key, std::uint32_t MainSettings::*member,
                            std::uint32_t fallback, std::uint32_t mask = 0xFFFFFFFFu) {
  return {
      .key = key, .kind = SettingKind::kNumber, .number = member, .number_default = fallback, .mask = mask};
}

constexpr SettingRow Text(std::u16string_view key, WideString RequestTexts::*member, WideString (*fallback)(),
                          std::size_t limit = SIZE_MAX) {
  return {.key = key,
          .kind = SettingKind::kText,
          .request_text = member,
          .text_default = fallback,
          .limit = limit};
}

constexpr SettingRow Text(std::u16string_view key, WideString MainSettings::*member, WideString (*fallback)(),
                          WideString (*clean)(const WideString&) = nullptr) {
  return {
      .key = key, .kind = SettingKind::kText, .own_text = member, .text_default = fallback, .clean = clean};
}

// A range that no longer reads (edited by hand, or a larger limit of another version) would
// make every search fail; the broadcast search is the safe fallback.
WideString CleanSearchRange(const WideString& stored) {
  return ParseAddressRange(EncodeUtf8(stored.view())).range ? stored : WideString();
}

WideString CleanAddedDevices(const WideString& stored) {
  const std::string text =
      AddedDevicesText(ReadAddedDevices(EncodeUtf8(stored.view()), cip::kEtherNetIpPort));
  return WideString(DecodeUtf8(text));
}

// The text a row names, in settings that may be const.
template <typename Settings>
auto& TextOf(Settings& settings, const SettingRow& row) {
  return row.request_text != nullptr ? settings.request.*row.request_text : settings.*row.own_text;
}

// In the order they are written.
const std::array<SettingRow, 17> kSettingRows = {
    Number(u"Flags", &MainSettings::flags, kFlagEPathForm | kFlagCheckUpdates | kFlagStartPolling,
           kStoredFlagsMask),
    Text(
        u"Service", &RequestTexts::service, [] { return ServiceName(cip::kGetAttributeSingle); },
        Request::kServiceTextLimit),
    Text(u"Class", &RequestTexts::class_text, [] { return WideString(u"0x01"); }),
    Text(u"Object", &RequestTexts::instance, [] { return WideString(u"1"); }),
    Text(u"Attribute", &RequestTexts::attribute, [] { return WideString(u"1"); }),
    Text(u"Tag", &RequestTexts::tag, [] { return WideString(u"EngineSpeed"); }),
    Text(u"Count", &RequestTexts::count, [] { return WideString(u"1"); }),
    Number(u"Refresh", &MainSettings::refresh_milliseconds, 1000),
    Text(u"BroadcastAddress", &MainSettings::broadcast_address,
         [] { return WideString(u"255.255.255.255"); }),
    Number(u"EPathByteOrder", &MainSettings::epath_cip_order, 0, 1),
    Number(u"KeepConnection", &MainSettings::keep_connection, 0, 0x1),
    Number(u"TracePane", &MainSettings::trace_pane, 0, 0x1),
    Number(u"TracePaneHeight", &MainSettings::trace_pane_height, 200, 0xFFFF),
    Number(u"CombineReads", &MainSettings::combine_reads, 1, 0x1),
    Text(
        u"SearchRange", &MainSettings::search_range, [] { return WideString(); }, CleanSearchRange),
    Text(
        u"AddedDevices", &MainSettings::added_devices, [] { return WideString(); }, CleanAddedDevices),
    Number(u"DownloadLimit", &MainSettings::download_limit_mib, 256),
};

}  // namespace

MainSettings::MainSettings() {
  for (const SettingRow& row : kSettingRows) {
    if (row.kind == SettingKind::kNumber) {
      this->*row.number = row.number_default;
    } else {
      TextOf(*this, row) = row.text_default();
    }
  }
}

void MainSettings::Load(SettingsStore& store, std::size_t data_view_size, std::size_t older_data_view_size) {
  for (const SettingRow& row : kSettingRows) {
    if (row.kind == SettingKind::kNumber) {
      this->*row.number = static_cast<std::uint32_t>(store.ReadNumber(row.key, this->*row.number)) & row.mask;
    } else {
      WideString& value = TextOf(*this, row);
      const WideString fallback = value;
      store.ReadString(row.key, value, fallback.view());
      if (row.clean != nullptr) value = row.clean(value);
    }
  }
  download_limit_mib = std::clamp<std::uint32_t>(download_limit_mib, 1, kMaxDownloadLimitMib);
  // The window placement and the column layout have no default: they are used only when stored.
  WideString stored_placement;
  if (store.ReadString(u"Main", stored_placement, u"")) placement = stored_placement;
  data_view.assign(data_view_size, 0);
  if (data_view_size == 0 || !store.ReadBinary(u"DataView", data_view.data(), data_view.size())) {
    data_view.assign(older_data_view_size, 0);
    if (older_data_view_size == 0 || !store.ReadBinary(u"DataView", data_view.data(), data_view.size()))
      data_view.clear();
  }
}

void MainSettings::Save(SettingsStore& store) const {
  for (const SettingRow& row : kSettingRows) {
    if (row.kind == SettingKind::kNumber) {
      store.WriteNumber(row.key, this->*row.number & row.mask);
    } else {
      const WideString& value = TextOf(*this, row);
      store.WriteString(row.key,
                        value.view().substr(0, std::min<std::size_t>(value.TextLength(), row.limit)));
    }
  }
  if (!placement.IsEmpty()) store.WriteString(u"Main", placement.view());
  if (!data_view.empty()) store.WriteBinary(u"DataView", data_view.data(), data_view.size());
}

}  // namespace quillmar
