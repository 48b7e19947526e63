// The dialog that asks the user whether to send a problem report after the program crashed.
#include "report/problem_report_dialog.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QUrl>

#include "text/qt_text.h"
#include "ui/icon_resources.h"

namespace quillmar {

using ui::ControlKind;

// Asks for consent, an optional description and an optional e-mail address, and keeps the answers
// for the caller. Run passes the layout from Template to the base dialog, CreateControl supplies
// the controls that need special widgets or limits, and OnInitDialog fills in the texts that
// depend on the crash. OnCommand stores the typed texts only on OK, so description() and email()
// are meaningful only after Run has returned 1.
ProblemReportDialog::ProblemReportDialog(ProblemReportTexts texts, QString text_path, QString dump_path,
                                         int icon)
    : texts_(std::move(texts)),
      text_path_(std::move(text_path)),
      dump_path_(std::move(dump_path)),
      icon_(icon) {}

// Controls with an empty text here are either filled by OnInitDialog, typed into by the user or
// purely decorative. The background covers rows 0 to 166 and the separator sits on its last row,
// 166, which leaves the buttons at 177 on the dialog's own colour.
ui::DialogTemplate ProblemReportDialog::Template() {
  ui::DialogTemplate t;
  t.width = 428;
  t.height = 201;
  const unsigned tab = ui::kStyleTabStop;
  const unsigned edit = ui::kStyleTabStop | ui::kStyleBorder;
  t.controls = {
      {kBackground, ControlKind::kStatic, 0, 0, 429, 167, 0, QString()},
      {kIcon, ControlKind::kIconStatic, 10, 10, 20, 20, 0, QString()},
      {kHeading, ControlKind::kStatic, 40, 12, 370, 14, ui::kStyleCenterImage, QString()},
      {kMessage, ControlKind::kStatic, 40, 35, 370, 26, 0, QString()},
      {kDescriptionLabel, ControlKind::kStatic, 40, 74, 370, 8, 0,
       QStringLiteral("Can you please describe what you were doing when the problem occurred?")},
      {kDescription, ControlKind::kEdit, 40, 86, 370, 14, edit, QString()},
      {kEmailLabel, ControlKind::kStatic, 40, 107, 370, 8, 0,
       QStringLiteral(
           "Your E-mail address. It will be kept private. Only used to contact you for more details.")},
      {kEmail, ControlKind::kEdit, 40, 119, 370, 14, edit, QString()},
      {kFilesLine, ControlKind::kStatic, 40, 144, 370, 18, 0, QString()},
      {kSeparator, ControlKind::kStatic, 0, 166, 429, 1, 0, QString()},
      {ui::kIdOk, ControlKind::kDefPushButton, 241, 177, 100, 14, tab, QStringLiteral("Send Problem Report")},
      {ui::kIdCancel, ControlKind::kPushButton, 351, 177, 60, 14, tab, QStringLiteral("Don't Send")},
  };
  return t;
}

// Every result other than 1 counts as a refusal, so nothing but OK can lead to a report being
// sent.
int ProblemReportDialog::Run(QWidget* owner) {
  return RunModal(Template(), 0, owner) == 1 ? 1 : 0;
}

QWidget* ProblemReportDialog::CreateLinkText(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  // A QLabel centres its text vertically by default; a short text would otherwise float in the
  // middle of its area.
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  // Links open with the program the desktop associates with them: the website, or the report
  // files so that the user can see what would be sent.
  label->setOpenExternalLinks(false);
  // QLabel emits linkActivated only while it does not open external links itself. With the label
  // as context object, the connection ends when the label is destroyed.
  QObject::connect(label, &QLabel::linkActivated, label,
                   [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
  return label;
}

// Chooses by control id, not by kind: the background, separator and link texts are all kStatic in
// the template but need different widgets.
QWidget* ProblemReportDialog::CreateControl(const ui::DialogControl& control, QWidget* parent) {
  switch (control.id) {
    case kBackground: {
      auto* area = new QFrame(parent);
      QPalette palette = area->palette();
      palette.setColor(QPalette::Window, Qt::white);
      area->setPalette(palette);
      // Without this a plain frame does not paint its palette's window colour, and the white area
      // would not show.
      area->setAutoFillBackground(true);
      // Keeps the frame at the bottom of the stacking order, so it does not cover the controls
      // that lie on it.
      area->lower();
      return area;
    }
    case kSeparator: {
      auto* line = new QFrame(parent);
      line->setFrameShape(QFrame::HLine);
      line->setFrameShadow(QFrame::Sunken);
      return line;
    }
    case kMessage:
    case kFilesLine:
      return CreateLinkText(parent);
    default:
      break;
  }
  QWidget* widget = Dialog::CreateControl(control, parent);
  // Only the two edit fields pass this cast; for other widgets it gives null and they stay as the
  // base class made them.
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setPlaceholderText(QStringLiteral(" optional"));
    // The limit counts UTF-16 units, so a character outside the basic plane uses two. Any edit
    // field added later gets the e-mail limit unless it is told apart here.
    edit->setMaxLength(control.id == kDescription ? kDescriptionLimit : kEmailLimit);
  }
  return widget;
}

int ProblemReportDialog::OnInitDialog() {
  SetTitle(FromQString(texts_.product_name).str());
  SetIcons(icon_);
  if (auto* icon = qobject_cast<QLabel*>(GetItem(kIcon))) {
    // Rendered for the label's present size and pixel ratio, so the label must already have its
    // final size at this point.
    icon->setPixmap(ui::IconResources::Render(icon_, icon->size(), icon->devicePixelRatioF()));
  }
  if (auto* heading = GetItem(kHeading)) {
    QFont font = heading->font();
    // Scales relative to the font in use, so the heading follows the desktop's setting: 10 points
    // become 15.
    font.setPointSizeF(font.pointSizeF() * 1.5);
    heading->setFont(font);
    static_cast<QLabel*>(heading)->setText(texts_.Heading());
  }
  if (auto* message = qobject_cast<QLabel*>(GetItem(kMessage))) {
    // The label shows rich text, where a bare newline counts as a space; only a break tag keeps
    // the lines apart.
    message->setText(texts_.Message(true).replace(u'\n', QStringLiteral("<br>")));
  }
  if (auto* files = qobject_cast<QLabel*>(GetItem(kFilesLine))) {
    files->setText(ProblemReportTexts::FilesLine(text_path_, dump_path_, true));
  }
  if (auto* description = GetItem(kDescription)) description->setFocus();
  return 2;
}

// Reads both fields before Close, while the controls are still there to be asked. Other commands,
// Cancel included, go to the base class and leave the stored texts unchanged.
int ProblemReportDialog::OnCommand(int id, int code) {
  if (id == ui::kIdOk) {
    WideString text;
    GetItemText(kDescription, &text);
    description_ = ToQString(text.str());
    GetItemText(kEmail, &text);
    email_ = ToQString(text.str());
    Close(1);
    return 1;
  }
  return Dialog::OnCommand(id, code);
}

}  // namespace quillmar
