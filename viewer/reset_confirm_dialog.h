// The question before an Identity Reset: which device (its product and address) and which type.
#pragma once

#include <QDialog>

#include "eip/device_identity.h"
#include "resources/resource_text_source.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace quillmar {

class ResetConfirmDialog : public QDialog {
 public:
  // `vendor` is the vendor's name as the device list shows it.
  ResetConfirmDialog(QWidget* owner, const DeviceIdentity& device, const WideString& vendor,
                     ResourceTextSource& texts);

  // 0, 1 or 2: the reset type chosen.
  std::uint8_t type() const;
  QComboBox* types() const { return types_; }
  QLabel* question() const { return question_; }
  QPushButton* reset_button() const { return reset_; }

 private:
  QComboBox* types_ = nullptr;
  QLabel* question_ = nullptr;
  QPushButton* reset_ = nullptr;
};

}  // namespace quillmar
