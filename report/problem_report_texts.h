// The texts of the problem report dialog, made from the program's names and the report files.
#pragma once

#include <QString>
#include <string_view>

namespace quillmar {

class ProblemReportTexts {
 public:
  QString product_name;  // dialog title and heading
  QString company_name;  // empty: "us"
  QString website;       // with its scheme; empty: none

  // The program's own names, as its version information gives them.
  static ProblemReportTexts Program();
  // The website named in a version comment: from "http://" (or "https://") up to a "]",
  // without a trailing "/"; empty when the comment names none.
  static QString WebsiteFromComment(std::u16string_view comment);

  QString Heading() const;
  // With `links`, the website is a link; otherwise it is quoted.
  QString Message(bool links) const;
  // Either path may be empty when that file could not be written.
  static QString FilesLine(const QString& text_path, const QString& dump_path, bool links);
};

}  // namespace quillmar
