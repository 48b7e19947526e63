// Fuzz target: the command line and its option files. The input holds up to three texts split
// at NUL bytes: the command line, then the contents of the option files "one" and "two". An
// "@one" or "@two" in any of them names those files in a private folder; an input naming any
// other file is skipped, so that the fuzzer never reads the machine's own files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "tests/fuzz/fuzz_scratch.h"

using namespace quillmar;

namespace {

// Rewrites "@one" and "@two" to the files' full paths; false when an "@" names anything else.
bool PointAtScratch(std::string_view text, std::string& out) {
  const std::string folder = fuzz::Scratch().path().string() + "/";
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] != '@') continue;
    const std::string_view name = text.substr(i + 1, 3);
    if (name != "one" && name != "two") return false;
    out += folder;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string_view> texts;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (texts.size() < 2) {
    const std::size_t split = rest.find('\0');
    if (split == std::string_view::npos) break;
    texts.push_back(rest.substr(0, split));
    rest.remove_prefix(split + 1);
  }
  texts.push_back(rest);
  texts.resize(3);

  std::string line, one, two;
  if (!PointAtScratch(texts[0], line) || !PointAtScratch(texts[1], one) || !PointAtScratch(texts[2], two))
    return 0;
  fuzz::Scratch().Write("one", one);
  fuzz::Scratch().Write("two", two);

  CommandLine command_line;
  command_line.AddOption(u"count", CommandLine::kSignedNumber, u"5", u"a number");
  command_line.AddOption(u"mask", CommandLine::kHexNumber, u"ff", u"a hex number");
  command_line.AddOption(u"v", CommandLine::kSwitch, u"", u"a switch");
  command_line.AddOption(u"name", CommandLine::kText, u"", u"a text");
  command_line.AddOption(u"file", CommandLine::kFreeArgument, u"", u"a free argument");
  const int parsed = command_line.ParseCommandLine(u"quillmar " + fuzz::Widen(line));
  // A failed parse always says why, and a parse that says why has failed.
  if ((parsed == 0) != !command_line.error().empty()) std::abort();
  command_line.ValueOf(u"name");
  command_line.NumberOf(u"count");
  command_line.NumberOf(u"mask");
  command_line.Usage(u"quillmar");

  // The process's own arguments go through the same joining the program does at start.
  std::vector<std::string> arguments = {"quillmar"};
  std::string_view text(line);
  while (!text.empty() && arguments.size() < 16) {
    const std::size_t blank = text.find(' ');
    arguments.emplace_back(text.substr(0, blank));
    text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
  }
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  CommandLine again;
  again.AddOption(u"count", CommandLine::kSignedNumber, u"5", u"a number");
  again.Parse(static_cast<int>(argv.size()), argv.data());
  return 0;
}
