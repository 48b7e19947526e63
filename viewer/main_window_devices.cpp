// Main window: devices added by hand (asked by host, kept in the settings) and forgotten again,
// and the route and messaging of each device.
#include <QInputDialog>
#include <QMenu>
#include <mutex>

#include "eip/library/codes/cip_codes.h"
#include "resources/string_table.h"
#include "text/qt_text.h"
#include "text/text_encoding.h"
#include "viewer/device_reach_dialog.h"
#include "viewer/main_window.h"
#include "viewer/main_window_layout.h"

namespace quillmar {
namespace {

// The buttons of the two device dialogs in the window's language.
void SetDialogButtons(QInputDialog& dialog, const QString& ok, const QString& cancel) {
  dialog.setOkButtonText(ok);
  dialog.setCancelButtonText(cancel);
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

bool MainWindow::RunReachDialog(DeviceReachDialog& dialog) {
  if (options_.run_reach_dialog) return options_.run_reach_dialog(dialog) && dialog.TakeChoice();
  return dialog.exec() == QDialog::Accepted;
}

void MainWindow::AddDevice() {
  QString typed;
  DeviceReachChoice reach;
  if (options_.ask_host && !options_.run_reach_dialog) {
    if (!options_.ask_host(window(), ToQString(Text(kTextAddDeviceTitle)),
                           ToQString(Text(kTextAddDevicePrompt)), &typed))
      return;
  } else {
    DeviceReachDialog dialog(window(), ToQString(Text(kTextAddDeviceTitle)), true, {}, texts());
    if (!RunReachDialog(dialog)) return;
    typed = dialog.host_text();
    reach = dialog.choice();
  }
  const WideString text = FromQString(typed.trimmed());
  const auto host = ParseHostAndPort(EncodeUtf8(text.view()), cip::kEtherNetIpPort);
  StatusLine& status = session_.status();
  if (!host) {
    status.set_device_notice(WideString(texts().FormatText(kTextHostUnknown, text)), true);
  } else if (!session_.library().OffersUnicastSearch()) {
    status.set_device_notice(WideString(Text(kTextUnicastNotOffered)), true);
  } else if (worker_ && worker_->PostAddDevice(*host)) {
    session_.search().set_pending_add(*host, reach);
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
      const DeviceReachChoice reach = session_.search().pending_reach();
      session_.search().KeepAdded(host, reach);
      WideString name;
      {
        std::lock_guard lock(session_.library().devices().mutex());
        if (const DeviceIdentity* record = session_.library().devices().Find(key)) {
          name = DeviceItemText(record->product_name, record->address, record->port);
          // A host added by name is read at the address it resolved to: the reach goes there too.
          const HostAndPort at{EncodeUtf8(record->address.view()), static_cast<std::uint16_t>(record->port)};
          if (at.host != host.host || at.port != host.port) session_.search().SetReach(at, reach);
        }
      }
      // Before the first read of the device, whichever is selected.
      ApplyDeviceReach();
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
  QAction* reach = menu.addAction(ToQString(Text(kTextRouteAndMessaging)));
  reach->setEnabled(SelectedDevice() != 0);
  QAction* chosen = menu.exec(box->mapToGlobal(at));
  if (chosen == add) DoCommand(kCommandAddDevice, ui::kNotifyClicked);
  if (chosen == remove) DoCommand(kCommandRemoveDevice, ui::kNotifyClicked);
  if (chosen == reach) EditDeviceReach();
}

namespace {

// The address and port the selected device is read at; none without a device.
std::optional<HostAndPort> DeviceHost(AccessLibrary& library, DeviceKey key) {
  if (key == 0) return std::nullopt;
  std::lock_guard lock(library.devices().mutex());
  const DeviceIdentity* record = library.devices().Find(key);
  if (record == nullptr) return std::nullopt;
  return HostAndPort{EncodeUtf8(record->address.view()), static_cast<std::uint16_t>(record->port)};
}

}  // namespace

// --- route and messaging ---

void MainWindow::EditDeviceReach() {
  const std::optional<HostAndPort> host = DeviceHost(session_.library(), SelectedDevice());
  if (!host) return;
  const WideString shown = HostText(*host);
  DeviceReachDialog dialog(window(), ToQString(texts().FormatText(kTextReachTitle, shown)), false,
                           session_.search().ReachOf(*host), texts());
  if (!RunReachDialog(dialog)) return;
  if (!session_.search().SetReach(*host, dialog.choice())) {
    session_.status().set_device_notice(WideString(texts().FormatText(kTextReachNoRoom, shown)), true);
    RenderStatus();
    return;
  }
  session_.status().set_device_notice(WideString(texts().FormatText(kTextReachKept, shown)), false);
  reach_device_ = {};  // given again, now with the new choice
  ApplyDeviceReach();
  RenderStatus();
}

void MainWindow::ApplyDeviceReach() {
  AccessLibrary& library = session_.library();
  const std::optional<HostAndPort> host = DeviceHost(library, SelectedDevice());
  const auto device_at = [&library](const HostAndPort& at) {
    DeviceIdentity device(&library);
    device.address = WideString(DecodeUtf8(at.host));
    device.port = at.port;
    return device;
  };
  // XXX: the Forward Close waits for its answer on the window's thread (a few milliseconds
  // from a device that answers; a silent one holds the window up to the read time-out).
  if (!reach_device_.host.empty() &&
      (!host || host->host != reach_device_.host || host->port != reach_device_.port)) {
    const DeviceIdentity before = device_at(reach_device_);
    library.CloseConnections(&before);
  }
  reach_device_ = host.value_or(HostAndPort{});
  if (!host) return;
  const DeviceReachChoice reach = session_.search().ReachOf(*host);
  const MessagingChoice messaging = reach.messaging == ReachMessaging::kOptions
                                        ? session_.options().Snapshot().messaging
                                        : static_cast<MessagingChoice>(reach.messaging);
  if (!library.OffersRoutes()) {
    // A library without routes reaches every device in the one way it knows.
    if (!reach.IsDefault() || messaging != MessagingChoice::kAutomatic)
      session_.status().set_device_notice(WideString(Text(kTextReachNotOffered)), true);
    return;
  }
  if (!library.SetDeviceReach(device_at(*host), reach.route, messaging)) {
    session_.status().set_device_notice(WideString(texts().FormatText(kTextReachRefused, HostText(*host))),
                                        true);
  }
}

}  // namespace quillmar
