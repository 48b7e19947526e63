// The dialog of a device's route and messaging choice, with a host field when a device is added.
#pragma once

#include <QDialog>
#include <optional>

#include "core/device_reach_book.h"
#include "resources/resource_text_source.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace quillmar {

class DeviceReachDialog : public QDialog {
 public:
  // `with_host`: the dialog of "Add device...", which asks the host first.
  DeviceReachDialog(QWidget* owner, const QString& title, bool with_host, const DeviceReachChoice& reach,
                    ResourceTextSource& texts);

  QLineEdit* host_edit() { return host_; }  // null without a host field
  QLineEdit* route_edit() { return route_; }
  QComboBox* messaging_box() { return messaging_; }
  // OK: true while the route reads (else the reason is shown and the dialog stays open).
  bool TakeChoice();
  // What the user chose; valid after TakeChoice gave true.
  const DeviceReachChoice& choice() const { return choice_; }
  QString host_text() const;

 private:
  QLineEdit* host_ = nullptr;
  QLineEdit* route_ = nullptr;
  QComboBox* messaging_ = nullptr;
  QLabel* problem_ = nullptr;
  ResourceTextSource& texts_;
  DeviceReachChoice choice_;
};

// The box's items in this order: as in Options, automatic, connected, unconnected.
int MessagingItem(ReachMessaging messaging);
ReachMessaging MessagingOfItem(int item);

}  // namespace quillmar
