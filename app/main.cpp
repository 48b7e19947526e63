// Entry point: command line, the optional demo device, then the main window until it closes.
#include <QApplication>
#include <cstdio>

#include "app/demo_device.h"
#include "core/main_window.h"
#include "resources/language_ids.h"
#include "support/command_line.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setOrganizationName(QStringLiteral("Brevanta"));
  application.setApplicationName(QStringLiteral("Quillmar"));

  quillmar::CommandLine command_line;
  command_line.AddOption(u"l", quillmar::CommandLine::kText, u"", u"language of the user interface (de, el, en)");
  command_line.AddOption(u"demo", quillmar::CommandLine::kSwitch, u"",
                         u"start with a simulated device on loopback; the settings stay as they are");
  command_line.Parse(argc, argv);

  quillmar::MainWindowOptions options;
  if (const auto language = command_line.ValueOf(u"l")) options.language = quillmar::LanguageFromName(*language);

  quillmar::DemoDevice demo(0);
  if (command_line.IsSet(u"demo")) {
    const std::string error = demo.Start();
    if (!error.empty()) {
      std::fprintf(stderr, "quillmar: the demo device could not start: %s\n", error.c_str());
      return 1;
    }
    // Discovery stays on loopback for this run and nothing of it is stored.
    options.broadcast_override = quillmar::WideString(u"127.255.255.255");
    options.discovery_port = demo.discovery_port();
    options.store_settings = false;
    options.start_polling = true;
    quillmar::RequestPreset preset;
    preset.epath_form = true;
    preset.service = quillmar::WideString(u"0x0E Get Attribute Single");
    preset.class_text = quillmar::WideString(u"0x64");
    preset.instance = quillmar::WideString(u"1");
    preset.attribute = quillmar::WideString(u"1-4");
    preset.tag = quillmar::WideString(u"TankLevels");
    preset.count = quillmar::WideString(u"3");
    options.request_preset = preset;
  }

  quillmar::MainWindow window(std::move(options));
  window.Run();
  demo.Stop();
  return 0;
}
