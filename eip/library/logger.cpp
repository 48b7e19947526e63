// The access library's leveled logger: one process-wide level, lines to standard error.
#include "eip/library/logger.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace quillmar::eip {

namespace {

// The one piece of state the library keeps besides the socket layer: the log level,
// written by EtherNetIP_Init and read by every call.
std::atomic<LogLevel> globalLevel{LogLevel::Info};

std::string_view tagOf(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "[ERROR] ";
    case LogLevel::Warning: return "[WARNING] ";
    case LogLevel::Info: return "[INFO] ";
    case LogLevel::Debug: return "[DEBUG] ";
    case LogLevel::Trace: return "[TRACE] ";
    case LogLevel::Off: break;
  }
  return "";
}

}  // namespace

void Logger::setLevel(LogLevel level) { globalLevel.store(level, std::memory_order_relaxed); }

LogLevel Logger::level() { return globalLevel.load(std::memory_order_relaxed); }

bool Logger::enabled(LogLevel lineLevel) {
  const LogLevel current = level();
  return current != LogLevel::Off && lineLevel != LogLevel::Off && lineLevel <= current;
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
