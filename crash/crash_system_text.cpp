// The processor, system and platform lines of the problem report, gathered ahead of a crash.
#include "crash/crash_system_text.h"

#include <sys/utsname.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace quillmar {
namespace {

std::string ReadWholeFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

struct Processor {
  std::string name, vendor, family, model, stepping, megahertz;
};

// One record per processor, separated by empty lines; "key<tabs>: value" lines.
std::vector<Processor> ParseProcessors(std::string_view cpuinfo) {
  std::vector<Processor> processors;
  bool in_record = false;
  while (!cpuinfo.empty()) {
    const std::size_t end = cpuinfo.find('\n');
    std::string_view line = cpuinfo.substr(0, end);
    cpuinfo.remove_prefix(end == std::string_view::npos ? cpuinfo.size() : end + 1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      in_record = false;
      continue;
    }
    const std::string_view key = Trim(line.substr(0, colon));
    const std::string value(Trim(line.substr(colon + 1)));
    if (key == "processor") {
      processors.emplace_back();
      in_record = true;
      continue;
    }
    if (!in_record) continue;
    Processor& processor = processors.back();
    if (key == "model name")
      processor.name = value;
    else if (key == "vendor_id")
      processor.vendor = value;
    else if (key == "cpu family")
      processor.family = value;
    else if (key == "model")
      processor.model = value;
    else if (key == "stepping")
      processor.stepping = value;
    else if (key == "cpu MHz")
      processor.megahertz = value;
  }
  return processors;
}

std::string PrettyName(std::string_view os_release) {
  while (!os_release.empty()) {
    const std::size_t end = os_release.find('\n');
    std::string_view line = os_release.substr(0, end);
    os_release.remove_prefix(end == std::string_view::npos ? os_release.size() : end + 1);
    if (line.substr(0, 12) != "PRETTY_NAME=") continue;
    line.remove_prefix(12);
    if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front()) {
      line = line.substr(1, line.size() - 2);
    }
    return std::string(line);
  }
  return "Linux";
}

}  // namespace

std::string CrashSystemText::Build() {
  utsname names{};
  if (::uname(&names) != 0) names = utsname{};
  return Build(ReadWholeFile("/proc/cpuinfo"), ReadWholeFile("/etc/os-release"), names.release, names.version,
               names.machine);
}

// Lines, in the order of the report:
//   per processor  "\r\n<model name> <machine> Family f Model m Stepping s <vendor> <MHz> Mhz"
//   system         "\r\n<distribution> [<kernel major>.<minor>] Build <patch>.<abi> <kernel version>\r\n"
//   platform       "<machine> Unicode\r\n"
std::string CrashSystemText::Build(std::string_view cpuinfo, std::string_view os_release,
                                   std::string_view release, std::string_view version,
                                   std::string_view machine) {
  std::string text;
  char line[512];
  for (const Processor& processor : ParseProcessors(cpuinfo)) {
    unsigned megahertz = 0;
    std::sscanf(processor.megahertz.c_str(), "%u", &megahertz);
    std::snprintf(line, sizeof(line), "\r\n%s %.*s Family %s Model %s Stepping %s %s %u Mhz",
                  processor.name.c_str(), static_cast<int>(machine.size()), machine.data(),
                  processor.family.c_str(), processor.model.c_str(), processor.stepping.c_str(),
                  processor.vendor.c_str(), megahertz);
    text += line;
  }
  // "6.1.0-18-amd64": kernel 6.1, patch level 0, the distribution's build 18.
  unsigned major = 0, minor = 0, patch = 0, build = 0;
  const std::string release_text(release);
  std::sscanf(release_text.c_str(), "%u.%u.%u-%u", &major, &minor, &patch, &build);
  std::snprintf(line, sizeof(line), "\r\n%s [%u.%u] Build %u.%u %.*s\r\n", PrettyName(os_release).c_str(),
                major, minor, patch, build, static_cast<int>(version.size()), version.data());
  text += line;
  text.append(machine);
  text += " Unicode\r\n";
  return text;
}

}  // namespace quillmar
