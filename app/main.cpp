// Entry point: crash reporter, command line, the optional demo device, then the main window until it closes.
#include <QApplication>
#include <cstdio>

#include "app/demo_run.h"
#include "core/main_settings.h"
#include "report/crash_report_program.h"
#include "report/crash_reporter_setup.h"
#include "resources/language_ids.h"
#include "support/command_line.h"
#include "support/crash_handler.h"
#include "support/crash_report_request.h"
#include "tools/simulator/demo_device.h"
#include "viewer/main_window.h"

int main(int argc, char** argv) {
  // A crashed run starts the program again to make its problem report; that run does nothing else.
  if (quillmar::CrashReportRequest::IsRequested(argc, argv)) return quillmar::RunCrashReportProgram(argc, argv);
  quillmar::CrashHandler::Install();

  QApplication application(argc, argv);
  application.setOrganizationName(QStringLiteral("Brevanta"));
  application.setApplicationName(QStringLiteral("Quillmar"));
  quillmar::ConfigureCrashReporter(quillmar::kSettingsKey);

  quillmar::CommandLine command_line;
  command_line.AddOption(u"l", quillmar::CommandLine::kText, u"", u"language of the user interface (de, el, en)");
  command_line.AddOption(u"demo", quillmar::CommandLine::kSwitch, u"",
                         u"start with a simulated device on loopback; the settings stay as they are");
  command_line.Parse(argc, argv);

  quillmar::MainWindowOptions options;
  if (const auto language = command_line.ValueOf(u"l")) options.language = quillmar::LanguageFromName(*language);

  quillmar::simulator::DemoDevice demo(0);
  if (command_line.IsSet(u"demo")) {
    const std::string error = demo.Start();
    if (!error.empty()) {
      std::fprintf(stderr, "quillmar: the demo device could not start: %s\n", error.c_str());
      return 1;
    }
    quillmar::UseDemoDevice(options, demo.discovery_port());
  }

  quillmar::MainWindow window(std::move(options));
  window.Run();
  demo.Stop();
  return 0;
}
