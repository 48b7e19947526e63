// Laying out the reset question: the device named, the type to choose, Reset or Cancel.
#include "viewer/reset_confirm_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "resources/string_table.h"
#include "text/qt_text.h"

namespace quillmar {

ResetConfirmDialog::ResetConfirmDialog(QWidget* owner, const DeviceIdentity& device, const WideString& vendor,
                                       ResourceTextSource& texts)
    : QDialog(owner) {
  setObjectName(QStringLiteral("resetConfirmDialog"));
  const auto text = [&texts](unsigned id) { return ToQString(texts.FormatText(id)); };
  setWindowTitle(text(kTextResetTitle));
  const WideString address = device.port != 0 && device.port != 44818
                                 ? WideString(texts.FormatText(kTextResetHostPort, device.address.view(),
                                                               static_cast<unsigned>(device.port)))
                                 : device.address;
  question_ =
      new QLabel(ToQString(texts.FormatText(kTextResetQuestion, address.view(), device.product_name.view(),
                                            static_cast<unsigned>(device.product_code), vendor.view(),
                                            static_cast<unsigned>(device.serial_number))));
  question_->setTextFormat(Qt::PlainText);
  question_->setWordWrap(true);
  types_ = new QComboBox;
  // Type 2 is not offered by every device; one that lacks it refuses with its reason.
  for (unsigned id : {kTextResetType0, kTextResetType1, kTextResetType2}) types_->addItem(text(id));
  auto* buttons = new QDialogButtonBox;
  reset_ = buttons->addButton(text(kTextResetButton), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton(text(kTextResetCancel), QDialogButtonBox::RejectRole);
  // Nothing is reset by a stray Enter: Cancel is the default.
  reset_->setAutoDefault(false);
  cancel->setDefault(true);

  auto* form = new QFormLayout;
  form->addRow(text(kTextResetType), types_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(question_);
  layout->addLayout(form);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::uint8_t ResetConfirmDialog::type() const {
  return static_cast<std::uint8_t>(std::max(0, types_->currentIndex()));
}

}  // namespace quillmar
