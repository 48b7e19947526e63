// Main window: devices added by hand (asked by host, kept in the settings) and forgotten again.
#include <QInputDialog>
#include <QMenu>
#include <mutex>

#include "eip/library/codes/cip_codes.h"
#include "resources/string_table.h"
#include "text/qt_text.h"
#include "text/text_encoding.h"
#include "viewer/main_window.h"
#include "viewer/main_window_layout.h"

namespace quillmar {
namespace {

// The buttons of the two device dialogs in the window's language.
void SetDialogButtons(QInputDialog& dialog, const QString& ok, const QString& cancel) {
  dialog.setOkButtonText(ok);
  dialog.setCancelButtonText(cancel);
}

bool AskHostByDialog(QWidget* owner, const QString& title, const QString& prompt, QString* text,
                     const QString& ok, const QString& cancel) {
  QInputDialog dialog(owner);
  dialog.setWindowTitle(title);
  dialog.setLabelText(prompt);
  dialog.setTextValue(*text);
  SetDialogButtons(dialog, ok, cancel);
  if (dialog.exec() != QDialog::Accepted) return false;
  *text = dialog.textValue();
  return true;
}

bool ChooseItemByDialog(QWidget* owner, const QString& title, const QString& prompt, const QStringList& items,
                        int* chosen, const QString& ok, const QString& cancel) {
  QInputDialog dialog(owner);
  dialog.setWindowTitle(title);
  dialog.setLabelText(prompt);
  dialog.setComboBoxItems(items);
  dialog.setComboBoxEditable(false);
  SetDialogButtons(dialog, ok, cancel);
  if (dialog.exec() != QDialog::Accepted) return false;
  *chosen = static_cast<int>(items.indexOf(dialog.textValue()));
  return *chosen >= 0;
}

}  // namespace

// --- devices added by hand ---

void MainWindow::AddDevice() {
  const QString ok = ToQString(Text(kTextOk)), cancel = ToQString(Text(kTextCancel));
  const auto ask = options_.ask_host ? options_.ask_host
                                     : [&ok, &cancel](QWidget* owner, const QString& title,
                                                      const QString& prompt, QString* text) {
                                         return AskHostByDialog(owner, title, prompt, text, ok, cancel);
                                       };
  QString typed;
  if (!ask(window(), ToQString(Text(kTextAddDeviceTitle)), ToQString(Text(kTextAddDevicePrompt)), &typed))
    return;
  const WideString text = FromQString(typed.trimmed());
  const auto host = ParseHostAndPort(EncodeUtf8(text.view()), cip::kEtherNetIpPort);
  StatusLine& status = session_.status();
  if (!host) {
    status.set_device_notice(WideString(texts().FormatText(kTextHostUnknown, text)), true);
  } else if (!session_.library().OffersUnicastSearch()) {
    status.set_device_notice(WideString(Text(kTextUnicastNotOffered)), true);
  } else if (worker_ && worker_->PostAddDevice(*host)) {
    session_.search().set_pending_add(*host);
    status.set_device_notice(WideString(texts().FormatText(kTextAskingHost, HostText(*host))), false);
  } else {
    status.set_device_notice(status.device_notice(), true);
  }
  RenderStatus();
}

void MainWindow::AddDeviceDone(DeviceKey key, AddDeviceOutcome outcome) {
  const std::optional<HostAndPort> pending = session_.search().TakePendingAdd();
  if (!pending) return;
  const HostAndPort& host = *pending;
  const WideString shown = HostText(host);
  WideString notice;
  switch (outcome) {
    case AddDeviceOutcome::kAdded: {
      session_.search().KeepAdded(host);
      WideString name;
      {
        std::lock_guard lock(session_.library().devices().mutex());
        if (const DeviceIdentity* record = session_.library().devices().Find(key)) {
          name = DeviceItemText(record->product_name, record->address, record->port);
        }
      }
      // A search still under way fills the box when it ends, with this device among the others.
      if (!session_.search().searching()) {
        FillDeviceBox(key);
        session_.status().set_search_notice({});
        session_.polling().OnSearchFound(true);
      }
      notice = texts().FormatText(kTextHostAdded, shown, name);
      break;
    }
    case AddDeviceOutcome::kSilent:
      notice = texts().FormatText(kTextHostSilent, shown);
      break;
    case AddDeviceOutcome::kUnknownHost:
      notice = texts().FormatText(kTextHostUnknown, shown);
      break;
    case AddDeviceOutcome::kNotOffered:
      texts().LoadResourceText(kTextUnicastNotOffered, &notice);
      break;
  }
  session_.status().set_device_notice(std::move(notice), outcome != AddDeviceOutcome::kAdded);
  RenderStatus();
}

void MainWindow::RemoveDevice() {
  const std::vector<HostAndPort> added = added_devices();
  if (added.empty()) return;
  QStringList items;
  for (const HostAndPort& host : added) items << ToQString(HostText(host).view());
  const QString ok = ToQString(Text(kTextOk)), cancel = ToQString(Text(kTextCancel));
  using Choose = decltype(options_.choose_item);
  const Choose choose =
      options_.choose_item
          ? options_.choose_item
          : Choose([&ok, &cancel](QWidget* owner, const QString& title, const QString& prompt,
                                  const QStringList& items, int* chosen) {
              return ChooseItemByDialog(owner, title, prompt, items, chosen, ok, cancel);
            });
  int chosen = -1;
  if (!choose(window(), ToQString(Text(kTextRemoveDeviceTitle)), ToQString(Text(kTextRemoveDevicePrompt)),
              items, &chosen) ||
      chosen < 0 || static_cast<std::size_t>(chosen) >= added.size()) {
    return;
  }
  session_.search().ForgetAdded(added[chosen]);
  // The device goes from the box at once; the selection moves to another one, if any.
  const DeviceKey selected = SelectedDevice();
  {
    // The device's record has the address asked; its port may be the one its answer
    // advertised, so a record on the asked port is taken first, else those of the address.
    std::lock_guard lock(session_.library().devices().mutex());
    const DeviceList& devices = session_.library().devices();
    for (const bool same_port : {true, false}) {
      bool hidden = false;
      for (std::size_t i = 0; i < devices.Count(); ++i) {
        const DeviceIdentity* record = devices.At(i);
        if (EncodeUtf8(record->address.view()) != added[chosen].host) continue;
        if (same_port && record->port != added[chosen].port) continue;
        session_.search().HideDevice(record->key());
        hidden = true;
      }
      if (hidden) break;
    }
  }
  if (!session_.search().searching() && !FillDeviceBox(session_.search().IsHidden(selected) ? 0 : selected)) {
    int index = -1;
    device_box_.AddItem(Text(kTextNoDevice), nullptr, kDeviceIcon, &index);
    device_box_.Select(index);
    SetItemText(kIdDeviceInfo, u"");
    EnableControls(false);
    HandRequestFields();
  }
  session_.status().set_device_notice(
      WideString(texts().FormatText(kTextDeviceForgotten, HostText(added[chosen]))), false);
  RenderStatus();
}

void MainWindow::ShowDeviceMenu(const QPoint& at) {
  QWidget* box = GetItem(kIdDevice);
  if (box == nullptr) return;
  QMenu menu(box);
  QAction* add = menu.addAction(ToQString(Text(kTextAddDevice)));
  QAction* remove = menu.addAction(ToQString(Text(kTextRemoveDevice)));
  remove->setEnabled(!added_devices().empty());
  QAction* chosen = menu.exec(box->mapToGlobal(at));
  if (chosen == add) DoCommand(kCommandAddDevice, ui::kNotifyClicked);
  if (chosen == remove) DoCommand(kCommandRemoveDevice, ui::kNotifyClicked);
}

}  // namespace quillmar
