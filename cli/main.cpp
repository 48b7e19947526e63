// quillmar-cli: discover, read, write and poll EtherNet/IP devices from a shell, without a window.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_arguments.h"
#include "cli/cli_runner.h"
#include "cli/commissioning/commissioning_commands.h"
#include "cli/io_command.h"
#include "cli/tags_command.h"
#include "eip/library_location.h"
#include "storage/file_system.h"

#ifndef QUILLMAR_VERSION
#define QUILLMAR_VERSION "0"
#endif

int main(int argc, char** argv) {
  using namespace quillmar::cli;
  const std::vector<std::string> words(argv + 1, argv + argc);
  if (!words.empty() && IsCommissioningCommand(words[0])) {
    return RunCommissioningCommand(words,
                                   quillmar::AccessLibraryFolder(quillmar::ExecutableFolder().view()).view(),
                                   std::cout, std::cerr);
  }
  if (!words.empty() && IsTagsCommand(words[0])) {
    return RunTagsCommand({words.begin() + 1, words.end()},
                          quillmar::AccessLibraryFolder(quillmar::ExecutableFolder().view()).view(),
                          std::cout, std::cerr);
  }
  if (!words.empty() && words[0] == "io") {
    return RunIoCommand(words, quillmar::AccessLibraryFolder(quillmar::ExecutableFolder().view()).view(),
                        std::cout, std::cerr);
  }
  const ParsedArguments parsed = ParseArguments(words);
  if (parsed.arguments.version) {
    std::cout << "quillmar-cli " << QUILLMAR_VERSION << "\n";
    return kExitSuccess;
  }
  if (!parsed.error.empty()) {
    std::cerr << "quillmar-cli: " << parsed.error << "\n" << UsageText(parsed.arguments.command);
    return kExitUsage;
  }
  if (parsed.arguments.help) {
    std::cout << UsageText(parsed.arguments.command);
    if (parsed.arguments.command == CommandKind::kNone)
      std::cout << CommissioningOverview() << TagsOverview();
    return kExitSuccess;
  }
  return RunCommand(parsed.arguments, quillmar::AccessLibraryFolder(quillmar::ExecutableFolder().view()).view(),
                    std::cout, std::cerr);
}
