// CSV and XML forms of the value table and the value log's lines.
#include "core/value_export.h"

#include <QSaveFile>
#include <ctime>

#include "core/csv_field.h"
#include "storage/xml_document.h"
#include "text/qt_text.h"
#include "text/text_encoding.h"

namespace quillmar {

namespace {

// A view into `text`, not a copy, so `text` must outlive its use. A text of 300 characters gives
// its first 258; a shorter one comes back whole.
std::u16string_view Cell(const WideString& text) {
  return text.view().substr(0, std::min(text.TextLength(), kExportCellLimit));
}

// A cell as a CSV field: device names, tag names and aliases come from outside and may hold
// the separator, line breaks or the start of a spreadsheet formula.
std::u16string CsvCell(const WideString& text) {
  return CsvField(Cell(text));
}

}  // namespace

int SaveValuesCsv(std::u16string_view path, const ValueRowSource& rows) {
  // The file is written beside its target and moved into place when complete, so a
  // failure never leaves a cut-off file that looks like a whole one.
  QSaveFile file(ToQString(path));
  if (!file.open(QIODevice::WriteOnly)) return 0;
  const auto write = [&](const WideString& line) {
    const std::string bytes = EncodeLocaleNarrow(line.view());
    return file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
  };
  WideString line;
  line.Format(u"Name;Hex;Float;Alias%s", u"\r\n");
  if (!write(line)) return 0;
  for (std::size_t row = 0;; ++row) {
    const std::optional<ValueRowTexts> texts = rows(row);
    if (!texts) break;
    line.Format(u"%s;%s;%s;%s%s", CsvCell(texts->name), CsvCell(texts->hex), CsvCell(texts->floating),
                CsvCell(texts->alias), u"\r\n");
    if (!write(line)) return 0;
  }
  return file.commit() ? 1 : 0;
}

int SaveValuesXml(std::u16string_view path, const ValueRowSource& rows) {
  XmlDocument document;
  if (!document.Create(XmlDocument::kNoValidation | XmlDocument::kNoExternals)) return 0;
  XmlDocument::Node root = nullptr;
  XmlDocument::Node address = nullptr;
  if (!document.AddElement(nullptr, u"Quillmar", std::nullopt, &root)) return 0;
  if (!document.AddElement(root, u"Address", std::nullopt, &address)) return 0;
  for (std::size_t row = 0;; ++row) {
    const std::optional<ValueRowTexts> texts = rows(row);
    if (!texts) break;
    XmlDocument::Node name = nullptr;
    if (document.AddElement(address, u"Name", Cell(texts->name), &name)) {
      document.SetAttribute(name, u"Hex", Cell(texts->hex));
      document.SetAttribute(name, u"Float", Cell(texts->floating));
      document.SetAttribute(name, u"Alias", Cell(texts->alias));
    }
  }
  return document.SaveFile(path);
}

// localtime_r fills the local `parts` instead of a buffer shared between threads. tm_mon counts
// from 0 and tm_year from 1900, so March 2024 arrives as 2 and 124 and becomes 3 and 2024.
LocalTime LocalTime::Now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  LocalTime time;
  time.day = static_cast<unsigned>(parts.tm_mday);
  time.month = static_cast<unsigned>(parts.tm_mon + 1);
  time.year = static_cast<unsigned>(parts.tm_year + 1900);
  time.hour = static_cast<unsigned>(parts.tm_hour);
  time.minute = static_cast<unsigned>(parts.tm_min);
  time.second = static_cast<unsigned>(parts.tm_sec);
  return time;
}

WideString ValueLogLine(const LocalTime& time, const ValueRowTexts& row) {
  WideString line;
  line.Format(u"%u.%u.%u;%u:%02u:%02u;%s;%s;%s;%s", time.day, time.month, time.year, time.hour, time.minute,
              time.second, CsvField(row.name.view()), CsvField(row.hex.view()), CsvField(row.floating.view()),
              CsvField(row.alias.view()));
  return line;
}

// The path is set before the flags are cleared, so logging is switched on only once the log has
// its new target.
void ValueLog::Start(std::u16string_view path) {
  file_.SetFile(u"", path);
  file_.SetFlags(0);
}

void ValueLog::LogRow(const LocalTime& time, const ValueRowTexts& row) {
  // Checked before the line is built, so that a switched-off log costs no formatting per row.
  if (!IsOn()) return;
  file_.WriteText(ValueLogLine(time, row).view());
}

}  // namespace quillmar
