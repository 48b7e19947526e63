// Puts the walked stack into a written text report, in place of the handler's one-line stack.
#include "crash/crash_stack_section.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "crash/crash_dump_reader.h"
#include "crash/crash_stack_line.h"

namespace quillmar {
namespace {

constexpr std::string_view kStackHeading = "\r\nStack:\r\n";
constexpr std::string_view kModulesHeading = "\r\nModuleList:\r\n";

const char* TextOrNull(const std::string& text) {
  return text.empty() ? nullptr : text.c_str();
}

}  // namespace

std::string CrashStackSection::Format(const std::vector<WalkedFrame>& frames) {
  std::string lines;
  for (const WalkedFrame& walked : frames) {
    CrashStackFrame frame;
    frame.address = walked.address;
    frame.module_name = TextOrNull(walked.module_name);
    frame.module_offset = walked.module_offset;
    frame.symbol = TextOrNull(walked.symbol);
    frame.symbol_offset = walked.symbol_offset;
    for (int i = 0; i < 4; ++i) frame.parameters[i] = walked.parameters[i];
    frame.line = walked.line;
    frame.file = TextOrNull(walked.file);
    SignalSafeText text;
    AppendStackLine(text, frame);
    lines += text.view();
  }
  return lines;
}

std::string CrashStackSection::Replace(const std::string& report, const std::string& lines) {
  const std::size_t stack = report.find(kStackHeading);
  if (stack == std::string::npos) return report;
  const std::size_t start = stack + kStackHeading.size();
  const std::size_t end = report.find(kModulesHeading, start);
  if (end == std::string::npos) return report;
  return report.substr(0, start) + lines + report.substr(end);
}

int CrashStackSection::Complete(const std::string& dump_path, const std::string& text_path) {
  if (dump_path.empty() || text_path.empty()) return 0;
  CrashDump dump;
  if (!CrashDumpReader::Read(dump_path, dump)) return 0;
  std::string report;
  {
    std::ifstream file(text_path, std::ios::binary);
    if (!file) return 0;
    report.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  const std::string completed = Replace(report, Format(CrashStackWalker::Walk(dump)));
  if (completed == report) return 0;
  int fd;
  do {
    fd = ::open(text_path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return 0;
  std::size_t done = 0;
  while (done < completed.size()) {
    const ssize_t written = ::write(fd, completed.data() + done, completed.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  ::close(fd);
  return done == completed.size() ? 1 : 0;
}

}  // namespace quillmar
