// Leveled diagnostic log of the access library, written to standard error when its level allows.
#pragma once

#include <string_view>

namespace quillmar::eip {

// Ordered by verbosity: a line is written when the global level is not kOff and the
// line's level is at or below it.
enum class LogLevel { kOff = 0, kError, kWarning, kInfo, kDebug, kTrace };

class Logger {
 public:
  static void setLevel(LogLevel level);
  static LogLevel level();
  static bool enabled(LogLevel lineLevel);
  // "[ERROR] " (or the tag of the line's level), the text and a line feed.
  static std::string formatLine(LogLevel lineLevel, std::string_view text);
  static void write(LogLevel lineLevel, std::string_view text);
};

}  // namespace quillmar::eip
