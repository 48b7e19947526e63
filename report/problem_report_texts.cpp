// The texts of the problem report dialog, made from the program's names and the report files.
#include "report/problem_report_texts.h"

#include <QFileInfo>
#include <QUrl>

#include "text/qt_text.h"

namespace quillmar {
namespace {

QString Link(const QString& target, const QString& text) {
  return QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), text.toHtmlEscaped());
}

QString FileLink(const QString& path) {
  return Link(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded), QFileInfo(path).fileName());
}

QString WithoutScheme(const QString& website) {
  const qsizetype at = website.indexOf(QStringLiteral("://"));
  return at < 0 ? website : website.mid(at + 3);
}

}  // namespace

ProblemReportTexts ProblemReportTexts::Program() {
  ProblemReportTexts texts;
  texts.product_name = QStringLiteral("Quillmar");
  texts.company_name = QStringLiteral("Brevanta");
  return texts;
}

QString ProblemReportTexts::WebsiteFromComment(std::u16string_view comment) {
  const QString text = ToQString(comment);
  qsizetype start = text.indexOf(QStringLiteral("http://"));
  if (start < 0) start = text.indexOf(QStringLiteral("https://"));
  if (start < 0) return QString();
  QString website = text.mid(start);
  const qsizetype bracket = website.indexOf(u']');
  if (bracket >= 0) website.truncate(bracket);
  if (website.endsWith(u'/')) website.chop(1);
  return website;
}

QString ProblemReportTexts::Heading() const {
  return QStringLiteral("%1 has stopped working.").arg(product_name);
}

QString ProblemReportTexts::Message(bool links) const {
  const QString company = company_name.isEmpty() ? QStringLiteral("us") : company_name;
  if (website.isEmpty()) return QStringLiteral("Please tell %1 about this problem.").arg(company);
  if (links) {
    return QStringLiteral(
               "Please tell %1 about this problem.\n\nYou can check the website %2 for a newer version.")
        .arg(company.toHtmlEscaped(), Link(website, WithoutScheme(website)));
  }
  return QStringLiteral(
             "Please tell %1 about this problem.\n\nYou can check the website '%2' for a newer version.")
      .arg(company, website);
}

// The files hold part of the program's memory at the fault: the dump a piece of the faulting
// thread's stack, the text report its registers. Whatever the program held there (a value
// typed, a password on its way to a device) may be among it, so the line says so instead of
// promising that nothing personal is sent.
QString ProblemReportTexts::FilesLine(const QString& text_path, const QString& dump_path, bool links) {
  auto name = [links](const QString& path) { return links ? FileLink(path) : QFileInfo(path).fileName(); };
  if (!text_path.isEmpty() && !dump_path.isEmpty()) {
    return QStringLiteral(
               "The files %1 and %2 will be send. They hold part of the program's memory at the time of the "
               "fault.")
        .arg(name(text_path), name(dump_path));
  }
  const QString only = text_path.isEmpty() ? dump_path : text_path;
  if (only.isEmpty()) return QString();
  return QStringLiteral(
             "The file %1 will be send. It holds part of the program's memory at the time of the fault.")
      .arg(name(only));
}

}  // namespace quillmar
