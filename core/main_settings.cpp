// Reading and writing the main window's settings through the program's settings table.
#include "core/main_settings.h"

#include "core/address_range.h"
#include "core/device_reach_book.h"
#include "core/request.h"
#include "eip/library/codes/cip_codes.h"
#include "text/text_encoding.h"

namespace quillmar {
namespace {

// The facts the settings table holds as plain values, checked against their homes here.
static_assert(setting::kFlags.Row().number_default ==
              (kFlagEPathForm | kFlagCheckUpdates | kFlagStartPolling));
static_assert(setting::kFlags.Row().maximum == kStoredFlagsMask);
static_assert(setting::kService.Row().limit == Request::kServiceTextLimit);

// Where each setting of the window lives in MainSettings, in the order they are written.
struct BoolField {
  BoolSetting setting;
  bool MainSettings::*member;
};
struct NumberField {
  NumberSetting setting;
  std::uint32_t MainSettings::*member;
  std::uint32_t stored_bits = 0xFFFFFFFFu;  // bits above these are the running program's own
};
struct TextField {
  TextSetting setting;
  WideString RequestTexts::*request_text = nullptr;  // one of the six request texts, or
  WideString MainSettings::*own_text = nullptr;      // a text of the settings themselves
  // A text read passes through this after its row's checks (none: taken as read).
  WideString (*clean)(const WideString&) = nullptr;
};

// A range that no longer reads (edited by hand, or a larger limit of another version) would
// make every search fail; the broadcast search is the safe fallback.
WideString CleanSearchRange(const WideString& stored) {
  return ParseAddressRange(EncodeUtf8(stored.view())).range ? stored : WideString();
}

// Both lists of devices keep "host:port" entries, with "|route|messaging" where one was chosen.
WideString CleanReachList(const WideString& stored) {
  const std::string text =
      DeviceReachListText(ReadDeviceReachList(EncodeUtf8(stored.view()), cip::kEtherNetIpPort));
  return WideString(DecodeUtf8(text));
}

const NumberField kNumbers[] = {
    {setting::kFlags, &MainSettings::flags, kStoredFlagsMask},
    {setting::kRefresh, &MainSettings::refresh_milliseconds},
    {setting::kTracePaneHeight, &MainSettings::trace_pane_height, 0xFFFF},
    {setting::kDownloadLimit, &MainSettings::download_limit_mib},
    {setting::kMessaging, &MainSettings::messaging},
    {setting::kOriginatorVendorId, &MainSettings::originator_vendor_id},
    {setting::kOriginatorSerial, &MainSettings::originator_serial},
};
const BoolField kBools[] = {
    {setting::kEPathByteOrder, &MainSettings::epath_cip_order},
    {setting::kKeepConnection, &MainSettings::keep_connection},
    {setting::kTracePane, &MainSettings::trace_pane},
    {setting::kCombineReads, &MainSettings::combine_reads},
};
const TextField kTexts[] = {
    {.setting = setting::kService, .request_text = &RequestTexts::service},
    {.setting = setting::kClass, .request_text = &RequestTexts::class_text},
    {.setting = setting::kObject, .request_text = &RequestTexts::instance},
    {.setting = setting::kAttribute, .request_text = &RequestTexts::attribute},
    {.setting = setting::kTag, .request_text = &RequestTexts::tag},
    {.setting = setting::kCount, .request_text = &RequestTexts::count},
    {.setting = setting::kBroadcastAddress, .own_text = &MainSettings::broadcast_address},
    {.setting = setting::kSearchRange, .own_text = &MainSettings::search_range, .clean = CleanSearchRange},
    {.setting = setting::kAddedDevices, .own_text = &MainSettings::added_devices, .clean = CleanReachList},
    {.setting = setting::kDeviceReach, .own_text = &MainSettings::device_reach, .clean = CleanReachList},
};

// The text a field names, in settings that may be const.
template <typename Settings>
auto& TextOf(Settings& settings, const TextField& field) {
  return field.request_text != nullptr ? settings.request.*field.request_text : settings.*field.own_text;
}

}  // namespace

MainSettings::MainSettings() {
  for (const NumberField& field : kNumbers) {
    this->*field.member = static_cast<std::uint32_t>(field.setting.Row().number_default);
  }
  for (const BoolField& field : kBools) this->*field.member = field.setting.Row().number_default != 0;
  for (const TextField& field : kTexts) TextOf(*this, field) = WideString(field.setting.Row().text_default);
}

void MainSettings::Load(SettingsStore& store, std::size_t data_view_size, std::size_t older_data_view_size) {
  for (const NumberField& field : kNumbers) this->*field.member = ReadSetting(store, field.setting);
  for (const BoolField& field : kBools) this->*field.member = ReadSetting(store, field.setting);
  for (const TextField& field : kTexts) {
    WideString value = ReadSetting(store, field.setting);
    TextOf(*this, field) = field.clean != nullptr ? field.clean(value) : std::move(value);
  }
  // The window placement and the column layout have no default: they are used only when stored.
  WideString stored_placement;
  if (ReadStoredSetting(store, setting::kMain, stored_placement)) placement = stored_placement;
  data_view.assign(data_view_size, 0);
  if (!ReadSetting(store, setting::kDataView, data_view)) {
    data_view.assign(older_data_view_size, 0);
    if (!ReadSetting(store, setting::kDataView, data_view)) data_view.clear();
  }
}

void MainSettings::Save(SettingsStore& store) const {
  for (const NumberField& field : kNumbers)
    WriteSetting(store, field.setting, this->*field.member & field.stored_bits);
  for (const BoolField& field : kBools) WriteSetting(store, field.setting, this->*field.member);
  for (const TextField& field : kTexts) WriteSetting(store, field.setting, TextOf(*this, field).view());
  if (!placement.IsEmpty()) WriteSetting(store, setting::kMain, placement.view());
  if (!data_view.empty()) WriteSetting(store, setting::kDataView, data_view);
}

}  // namespace quillmar
