// Options dialog: filling the interface items and taking the user's choices on OK.
#include "viewer/options_dialog.h"

#include <QComboBox>
#include <QLineEdit>

#include "core/address_range.h"
#include "core/main_settings.h"
#include "core/options_choices.h"
#include "resources/string_table.h"
#include "resources/version_title.h"
#include "text/qt_text.h"
#include "text/text_encoding.h"
#include "viewer/main_window_layout.h"

namespace quillmar {

namespace {
constexpr std::u16string_view kLimitedBroadcast = u"255.255.255.255";

std::string Trimmed(const WideString& text) {
  std::string utf8 = EncodeUtf8(text.view());
  const auto first = utf8.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return utf8.substr(first, utf8.find_last_not_of(" \t") - first + 1);
}
}  // namespace

int OptionsDialog::Run(QWidget* owner) {
  return RunModal(OptionsDialogTemplate(), 0, owner);
}

int OptionsDialog::OnInitDialog() {
  SetIcons(kProgramIcon);
  SetTitle(texts_.LoadResourceText(kTextOptions));

  WideString period;
  period.Format(u"%u", values_.refresh_milliseconds);
  SetItemText(kIdRefreshRate, period.view());
  CheckItem(kIdStartPolling, (values_.flags & kFlagStartPolling) ? 1 : 0);
  CheckItem(kIdCheckUpdates, (values_.flags & kFlagCheckUpdates) ? 1 : 0);
  CheckItem(kIdEPathCipOrder, values_.epath_byte_order == EPathByteOrder::kCip ? 1 : 0);
  CheckItem(kIdKeepConnection, values_.keep_connection ? 1 : 0);
  CheckItem(kIdCombineReads, values_.combine_reads ? 1 : 0);

  interface_box_.Attach(qobject_cast<QComboBox*>(GetItem(kIdInterface)), 0, 0, 0);
  InterfaceEnumerator enumerator(interfaces_);
  enumerator.Enumerate();
  for (const WideString& item : BroadcastItems(enumerator)) {
    interface_box_.AddItem(item.view(), nullptr, kInterfaceIcon, nullptr);
  }
  // The limited broadcast goes out on every interface; it is the address of a first start.
  WideString all_interfaces;
  all_interfaces.Format(u"%s (%s)", kLimitedBroadcast, texts_.LoadResourceText(kTextAllInterfaces));
  interface_box_.AddItem(all_interfaces.view(), nullptr, kInterfaceIcon, nullptr);
  // The box shows the address in use; one of no interface of this machine gets an item of its own.
  int index = -1;
  if (!values_.broadcast_address.IsEmpty() && !FindBroadcastItem(values_.broadcast_address.view(), &index)) {
    interface_box_.AddItem(values_.broadcast_address.view(), nullptr, kInterfaceIcon, nullptr);
    FindBroadcastItem(values_.broadcast_address.view(), &index);
  }
  if (index < 0) FindBroadcastItem(kLimitedBroadcast, &index);
  if (interface_box_.Count() > 0) interface_box_.Select(index < 0 ? 0 : index);

  const std::pair<int, unsigned> texts[] = {
      {kIdInterfaceLabel, kTextInterface},      {kIdRefreshLabel, kTextRefreshRate},
      {kIdMilliseconds, kTextMilliseconds},     {kIdStartPolling, kTextStartPolling},
      {kIdCheckUpdates, kTextCheckUpdates},     {kIdOptionsOk, kTextOk},
      {kIdEPathCipOrder, kTextEPathCipOrder},   {kIdOptionsCancel, kTextCancel},
      {kIdStartPolling, kTextStartPolling},     {kIdCheckUpdates, kTextCheckUpdates},
      {kIdKeepConnection, kTextKeepConnection}, {kIdOptionsOk, kTextOk},
      {kIdOptionsCancel, kTextCancel},          {kIdCombineReads, kTextCombineReads},
      {kIdSearchRangeLabel, kTextSearchRange},  {kIdMessagingLabel, kTextDefaultMessaging},
  };
  for (const auto& [id, text_id] : texts) SetItemText(id, texts_.LoadResourceText(text_id));
  SetItemText(kIdSearchRange, values_.search_range.view());
  // The three messaging choices, in the library's order.
  if (auto* messaging = qobject_cast<QComboBox*>(GetItem(kIdMessaging))) {
    for (const unsigned text : {kTextMessagingAutomatic, kTextMessagingConnected, kTextMessagingUnconnected})
      messaging->addItem(ToQString(texts_.LoadResourceText(text)));
    messaging->setCurrentIndex(static_cast<int>(values_.messaging));
  }
  if (auto* range = qobject_cast<QLineEdit*>(GetItem(kIdSearchRange))) {
    range->setPlaceholderText(ToQString(texts_.LoadResourceText(kTextSearchRangeHint)));
  }
  return 1;
}

int OptionsDialog::OnCommand(int id, int code) {
  if (id == kIdOptionsOk && code == ui::kNotifyClicked) {
    if (Accept()) Close(ui::kIdOk);
    return 1;
  }
  if ((id == kIdOptionsCancel && code == ui::kNotifyClicked) || id == ui::kIdCancel) {
    Close(ui::kIdCancel);
    return 1;
  }
  return Dialog::OnCommand(id, code);
}

bool OptionsDialog::FindBroadcastItem(std::u16string_view address, int* index) {
  for (int i = 0; i < interface_box_.Count(); ++i) {
    const WideString item = FromQString(interface_box_.ItemText(i));
    if (BroadcastFromItem(item.view()).view() == address) {
      *index = i;
      return true;
    }
  }
  return false;
}

void OptionsDialog::OnDestroy() {
  interface_box_.Detach();
  Dialog::OnDestroy();
}

bool OptionsDialog::Accept() {
  // The range first: a refused one keeps the dialog open and changes none of the values.
  WideString range_text;
  GetItemText(kIdSearchRange, &range_text);
  const RangeReading range = ParseAddressRange(EncodeUtf8(range_text.view()));
  if (!range.range && range.problem != RangeProblem::kEmpty) {
    WideString problem;
    if (range.problem == RangeProblem::kTooLarge) {
      problem = texts_.FormatText(kTextRangeTooLarge, MaxSearchRangeAddresses());
    } else {
      texts_.LoadResourceText(
          range.problem == RangeProblem::kReversed ? kTextRangeReversed : kTextRangeNotARange, &problem);
    }
    SetItemText(kIdSearchRangeProblem, problem.view());
    return false;
  }
  values_.search_range =
      range.range ? WideString(DecodeUtf8(std::string(Trimmed(range_text)))) : WideString();
  values_.flags = (values_.flags & ~(kFlagStartPolling | kFlagCheckUpdates)) |
                  (IsItemChecked(kIdStartPolling) ? kFlagStartPolling : 0u) |
                  (IsItemChecked(kIdCheckUpdates) ? kFlagCheckUpdates : 0u);
  values_.epath_byte_order =
      IsItemChecked(kIdEPathCipOrder) ? EPathByteOrder::kCip : EPathByteOrder::kMostSignificantFirst;
  values_.keep_connection = IsItemChecked(kIdKeepConnection) != 0;
  values_.combine_reads = IsItemChecked(kIdCombineReads) != 0;
  if (auto* messaging = qobject_cast<QComboBox*>(GetItem(kIdMessaging));
      messaging && messaging->currentIndex() >= 0)
    values_.messaging = static_cast<MessagingChoice>(messaging->currentIndex());
  WideString selected;
  int index = -1;
  values_.broadcast_address = interface_box_.GetSelection(&index, &selected, nullptr)
                                  ? BroadcastFromItem(selected.view())
                                  : WideString();
  WideString period;
  GetItemText(kIdRefreshRate, &period);
  values_.refresh_milliseconds = ParseRefreshPeriod(period.view());
  return true;
}

}  // namespace quillmar
