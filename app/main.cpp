// Entry point: crash reporter, command line, the optional demo device, then the main window until it closes.
#include <QApplication>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/demo_run.h"
#include "core/main_settings.h"
#include "report/crash_report_program.h"
#include "report/crash_reporter_setup.h"
#include "resources/language_ids.h"
#include "resources/version_title.h"
#include "app/command_line.h"
#include "crash/crash_handler.h"
#include "crash/crash_report_request.h"
#include "tools/simulator/demo_device.h"
#include "viewer/main_window.h"

namespace {

constexpr int kExitUsage = 2;

void RegisterOptions(quillmar::CommandLine& command_line) {
  using quillmar::CommandLine;
  command_line.AddOption(u"l", CommandLine::kText, u"", u"language of the user interface (de, el, en)");
  command_line.AddOption(u"demo", CommandLine::kSwitch, u"",
                         u"start with a simulated device on loopback; the settings stay as they are");
  command_line.AddOption(u"help", CommandLine::kSwitch, u"", u"show this help and end");
  command_line.AddOption(u"version", CommandLine::kSwitch, u"", u"show the version and end");
}

// Whether Qt will find a display. Without one Qt ends the program with an abort, which would
// leave a crash report for what is only a missing display; the program says so instead.
// Platforms other than X11 and Wayland (offscreen, VNC) need none.
bool DisplayAvailable() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland")) return true;
  if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !platform.startsWith("xcb")) return true;
  const QByteArray display = qgetenv("DISPLAY");
  if (display.isEmpty()) return false;
  if (!display.startsWith(':')) return true;  // a display over the network: Qt finds out
  // A local X server listens on /tmp/.X11-unix/X<n>, as a file or an abstract socket.
  QByteArray number = display.mid(1);
  if (const qsizetype dot = number.indexOf('.'); dot >= 0) number.truncate(dot);
  const std::string path = "/tmp/.X11-unix/X" + number.toStdString();
  for (const bool abstract : {false, true}) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, path.data(), std::min(path.size(), sizeof address.sun_path - 1 - offset));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    if (connected) return true;
  }
  return false;
}

void Print(std::FILE* stream, std::u16string_view text) {
  std::fputs(quillmar::WideString(text).ToUtf8Bytes().c_str(), stream);
}

}  // namespace

int main(int argc, char** argv) {
  // A crashed run starts the program again to make its problem report; that run does nothing else.
  if (quillmar::CrashReportRequest::IsRequested(argc, argv)) return quillmar::RunCrashReportProgram(argc, argv);
  quillmar::CrashHandler::Install();

  // The command line is read before anything else: an option that is not understood must
  // never start the program in another mode than the user asked for (a mistyped demo
  // switch would search the real network), so it ends here, before any window or socket.
  quillmar::CommandLine command_line;
  RegisterOptions(command_line);
  const bool parsed = command_line.Parse(argc, argv) != 0;
  if (!parsed || !command_line.FreeArguments().empty()) {
    const std::u16string fault = parsed
                                     ? u"unexpected argument '" + command_line.FreeArguments().front() + u"'"
                                     : command_line.error();
    Print(stderr, u"quillmar: " + fault + u"\n");
    Print(stderr, command_line.Usage(u"quillmar"));
    return kExitUsage;
  }
  if (command_line.IsSet(u"help")) {
    Print(stdout, command_line.Usage(u"quillmar"));
    return 0;
  }
  if (command_line.IsSet(u"version")) {
    const quillmar::ProgramVersion version = quillmar::BuildVersion();
    std::printf("Quillmar %u.%02u\n", version.major, version.minor);
    return 0;
  }

  if (!DisplayAvailable()) {
    std::fprintf(stderr, "quillmar: cannot open a display (DISPLAY is '%s')\n", qgetenv("DISPLAY").constData());
    return 1;
  }
  QApplication application(argc, argv);
  application.setOrganizationName(QStringLiteral("Brevanta"));
  application.setApplicationName(QStringLiteral("Quillmar"));
  quillmar::ConfigureCrashReporter(quillmar::kSettingsKey);

  quillmar::MainWindowOptions options;
  if (const auto language = command_line.ValueOf(u"l"))
    options.language = quillmar::LanguageFromName(*language);

  quillmar::simulator::DemoDevice demo(0);
  if (command_line.IsSet(u"demo")) {
    const std::string error = demo.start();
    if (!error.empty()) {
      std::fprintf(stderr, "quillmar: the demo device could not start: %s\n", error.c_str());
      return 1;
    }
    quillmar::UseDemoDevice(options, demo.discoveryPort());
  }

  quillmar::MainWindow window(std::move(options));
  window.Run();
  demo.stop();
  return 0;
}
