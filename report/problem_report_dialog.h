// The dialog that asks the user whether to send a problem report after the program crashed.
#pragma once

#include <QString>

#include "report/problem_report_texts.h"
#include "ui/dialog.h"

namespace quillmar {

class ProblemReportDialog : public ui::Dialog {
 public:
  // Control ids; the two buttons are the dialog's OK and Cancel.
  enum Control : int {
    kBackground = 1100,
    kIcon = 1101,
    kHeading = 1102,
    kMessage = 1103,
    kDescriptionLabel = 1104,
    kDescription = 1105,
    kEmailLabel = 1106,
    kEmail = 1107,
    kFilesLine = 1108,
    kSeparator = 1109,
  };
  static constexpr int kDescriptionLimit = 258;
  static constexpr int kEmailLimit = 2046;

  // Either path may be empty when that file could not be written.
  ProblemReportDialog(ProblemReportTexts texts, QString text_path, QString dump_path, int icon);

  // 1 when the user chose to send, 0 otherwise.
  int Run(QWidget* owner);
  const QString& description() const { return description_; }
  const QString& email() const { return email_; }

  static ui::DialogTemplate Template();

 protected:
  int OnInitDialog() override;
  int OnCommand(int id, int code) override;
  QWidget* CreateControl(const ui::DialogControl& control, QWidget* parent) override;

 private:
  QWidget* CreateLinkText(QWidget* parent);

  ProblemReportTexts texts_;
  QString text_path_, dump_path_;
  int icon_;
  QString description_, email_;
};

}  // namespace quillmar
