// The access library's leveled logger: one process-wide level, lines to standard error.
#include "eip/library/logger.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace quillmar::eip {

namespace {

// The one piece of state the library keeps besides the socket layer: the log level,
// written by EtherNetIP_Init and read by every call.
std::atomic<LogLevel> globalLevel{LogLevel::kInfo};

std::string_view tagOf(LogLevel level) {
  switch (level) {
    case LogLevel::kError:
      return "[ERROR] ";
    case LogLevel::kWarning:
      return "[WARNING] ";
    case LogLevel::kInfo:
      return "[INFO] ";
    case LogLevel::kDebug:
      return "[DEBUG] ";
    case LogLevel::kTrace:
      return "[TRACE] ";
    case LogLevel::kOff:
      break;
  }
  return "";
}

}  // namespace

void Logger::setLevel(LogLevel level) {
  globalLevel.store(level, std::memory_order_relaxed);
}

LogLevel Logger::level() {
  return globalLevel.load(std::memory_order_relaxed);
}

bool Logger::enabled(LogLevel lineLevel) {
  const LogLevel current = level();
  return current != LogLevel::kOff && lineLevel != LogLevel::kOff && lineLevel <= current;
}

std::string Logger::formatLine(LogLevel lineLevel, std::string_view text) {
  std::string line(tagOf(lineLevel));
  line.append(text);
  line.push_back('\n');
  return line;
}

void Logger::write(LogLevel lineLevel, std::string_view text) {
  if (!enabled(lineLevel)) return;
  const std::string line = formatLine(lineLevel, text);
  // One write per line so that lines of concurrent calls do not interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace quillmar::eip
