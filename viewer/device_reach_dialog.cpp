// The route and messaging dialog: a host (when adding), a route field and the messaging box.
#include "viewer/device_reach_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "resources/string_table.h"
#include "text/qt_text.h"
#include "text/text_encoding.h"

namespace quillmar {
namespace {

constexpr ReachMessaging kItems[] = {ReachMessaging::kOptions, ReachMessaging::kAutomatic,
                                     ReachMessaging::kConnected, ReachMessaging::kUnconnected};
constexpr unsigned kItemTexts[] = {kTextMessagingAsOptions, kTextMessagingAutomatic, kTextMessagingConnected,
                                   kTextMessagingUnconnected};

}  // namespace

int MessagingItem(ReachMessaging messaging) {
  for (int i = 0; i < 4; ++i) {
    if (kItems[i] == messaging) return i;
  }
  return 0;
}

ReachMessaging MessagingOfItem(int item) {
  return item >= 0 && item < 4 ? kItems[item] : ReachMessaging::kOptions;
}

DeviceReachDialog::DeviceReachDialog(QWidget* owner, const QString& title, bool with_host,
                                     const DeviceReachChoice& reach, ResourceTextSource& texts)
    : QDialog(owner), texts_(texts), choice_(reach) {
  setWindowTitle(title);
  auto* form = new QFormLayout(this);
  if (with_host) {
    host_ = new QLineEdit(this);
    host_->setObjectName(QStringLiteral("host"));
    host_->setPlaceholderText(ToQString(texts_.LoadResourceText(kTextAddDevicePrompt)));
    host_->setMinimumWidth(host_->fontMetrics().horizontalAdvance(host_->placeholderText()) + 24);
    form->addRow(ToQString(texts_.LoadResourceText(kTextReachHost)), host_);
  }
  route_ = new QLineEdit(QString::fromStdString(reach.route), this);
  route_->setObjectName(QStringLiteral("route"));
  route_->setMaxLength(static_cast<int>(kMaxRouteText));
  route_->setPlaceholderText(ToQString(texts_.LoadResourceText(kTextReachRouteHint)));
  route_->setMinimumWidth(route_->fontMetrics().horizontalAdvance(route_->placeholderText()) + 24);
  form->addRow(ToQString(texts_.LoadResourceText(kTextReachRoute)), route_);
  messaging_ = new QComboBox(this);
  messaging_->setObjectName(QStringLiteral("messaging"));
  for (const unsigned text : kItemTexts) messaging_->addItem(ToQString(texts_.LoadResourceText(text)));
  messaging_->setCurrentIndex(MessagingItem(reach.messaging));
  form->addRow(ToQString(texts_.LoadResourceText(kTextReachMessaging)), messaging_);
  problem_ = new QLabel(this);
  problem_->setWordWrap(true);
  form->addRow(problem_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(ToQString(texts_.LoadResourceText(kTextOk)));
  buttons->button(QDialogButtonBox::Cancel)->setText(ToQString(texts_.LoadResourceText(kTextCancel)));
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (TakeChoice()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool DeviceReachDialog::TakeChoice() {
  const std::optional<std::string> route = ParseRouteText(EncodeUtf8(FromQString(route_->text()).view()));
  if (!route) {
    problem_->setText(ToQString(texts_.LoadResourceText(kTextReachRouteNotValid)));
    route_->setFocus();
    return false;
  }
  choice_ = {*route, MessagingOfItem(messaging_->currentIndex())};
  return true;
}

QString DeviceReachDialog::host_text() const {
  return host_ != nullptr ? host_->text().trimmed() : QString();
}

}  // namespace quillmar
