// Keeping the value table outside the program: saving it once as CSV or XML, and the
// value log that appends one line per row on every refresh.
#pragma once

#include <functional>
#include <optional>

#include "storage/log_file.h"
#include "text/wide_string.h"

namespace quillmar {

// The four texts of a table row that leave the program, as displayed.
struct ValueRowTexts {
  WideString name;
  WideString hex;
  WideString floating;
  WideString alias;
};

// Gives row 0, 1, ... until there is no such row.
using ValueRowSource = std::function<std::optional<ValueRowTexts>(std::size_t row)>;

// Each cell goes out with at most this many characters.
constexpr std::size_t kExportCellLimit = 258;

// "Name;Hex;Float;Alias" and one "name;hex;float;alias" line per row, CR LF, in the locale's
// narrow encoding, each cell a CSV field (CsvField: ordinary texts and numbers unchanged). The file replaces
// an existing one only once it is complete; 0 when it could not be written (nothing is left behind then).
int SaveValuesCsv(std::u16string_view path, const ValueRowSource& rows);
// Quillmar\Address\Name elements with the attributes Hex, Float and Alias.
int SaveValuesXml(std::u16string_view path, const ValueRowSource& rows);

struct LocalTime {
  unsigned day = 1, month = 1, year = 1970, hour = 0, minute = 0, second = 0;
  static LocalTime Now();
};

// "%u.%u.%u;%u:%02u:%02u;%s;%s;%s;%s", the four texts as CSV fields (CsvField).
WideString ValueLogLine(const LocalTime& time, const ValueRowTexts& row);

// The value log: off at start; switched on with a file the user chose.
class ValueLog {
 public:
  ValueLog() { file_.SetFlags(LogFile::kLoggingOff); }

  // Points the log at the file (falling back as the log file does) and switches it on.
  void Start(std::u16string_view path);
  void Stop() { file_.SetFlags(file_.GetFlags() | LogFile::kLoggingOff); }
  bool IsOn() const { return (file_.GetFlags() & LogFile::kLoggingOff) == 0; }
  const WideString& Path() const { return file_.Path(); }
  // Writes the row's line while the log is on.
  void LogRow(const LocalTime& time, const ValueRowTexts& row);

 private:
  LogFile file_;
};

}  // namespace quillmar
