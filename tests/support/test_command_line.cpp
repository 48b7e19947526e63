// Command-line parser: option prefixes, quoting, option files and unknown options.
#include <gtest/gtest.h>

#include "support/command_line.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

CommandLine MakeParser() {
  CommandLine parser;
  parser.AddOption(u"l", CommandLine::kText, u"", u"language");
  parser.AddOption(u"n", CommandLine::kSignedNumber, u"5", u"number");
  parser.AddOption(u"x16", CommandLine::kHexNumber, u"0", u"hex number");
  parser.AddOption(u"demo", CommandLine::kSwitch, u"", u"demo device");
  return parser;
}

TEST(CommandLineParser, LanguageOptionInItsForms) {
  const char16_t* lines[] = {u"prog -l de", u"prog -L \"de\"", u"prog /l de", u"prog   -l    de  "};
  for (const char16_t* line : lines) {
    CommandLine parser = MakeParser();
    EXPECT_EQ(parser.ParseCommandLine(line), 1) << std::u16string(line).size();
    ASSERT_TRUE(parser.ValueOf(u"l").has_value());
    EXPECT_EQ(*parser.ValueOf(u"l"), u"de");
  }
}

TEST(CommandLineParser, NumbersSwitchesAndFreeArguments) {
  CommandLine parser = MakeParser();
  EXPECT_EQ(parser.ParseCommandLine(u"\"/my prog\" -n -42 -x16 1F -demo \"a \"\"b\"\"\" plain"), 1);
  EXPECT_EQ(parser.NumberOf(u"n"), -42);
  EXPECT_EQ(parser.NumberOf(u"x16"), 0x1F);
  EXPECT_TRUE(parser.IsSet(u"demo"));
  ASSERT_EQ(parser.FreeArguments().size(), 2u);
  EXPECT_EQ(parser.FreeArguments()[0], u"a \"b\"");
  EXPECT_EQ(parser.FreeArguments()[1], u"plain");
  EXPECT_FALSE(parser.ValueOf(u"l").has_value());  // not given
}

TEST(CommandLineParser, UnknownOptionFailsAndIsKeptAsFreeArgument) {
  CommandLine parser = MakeParser();
  EXPECT_EQ(parser.ParseCommandLine(u"prog -x -l en"), 0);
  ASSERT_EQ(parser.FreeArguments().size(), 1u);
  EXPECT_EQ(parser.FreeArguments()[0], u"-x");
  EXPECT_EQ(parser.ValueOf(u"l"), std::u16string(u"en"));
}

TEST(CommandLineParser, OptionFilesAndArgvQuoting) {
  testing::TempFolder folder;
  const auto options = folder.WriteFile("options.txt", "-l el\r\n-demo\n");
  const auto self = folder.WriteFile("self.txt", "@" + (folder / "self.txt").string() + "\n");
  const std::string at_options = "@" + options.string();
  const std::string at_self = "@" + self.string();
  const char* argv[] = {"/usr/bin/quillmar", at_options.c_str(), "free arg"};
  CommandLine parser = MakeParser();
  EXPECT_EQ(parser.Parse(3, argv), 1);
  EXPECT_EQ(parser.ValueOf(u"l"), std::u16string(u"el"));
  EXPECT_TRUE(parser.IsSet(u"demo"));
  ASSERT_EQ(parser.FreeArguments().size(), 1u);
  EXPECT_EQ(parser.FreeArguments()[0], u"free arg");

  // A file naming itself ends after a bounded depth; a missing file fails.
  const char* recursive[] = {"prog", at_self.c_str()};
  CommandLine again = MakeParser();
  EXPECT_EQ(again.Parse(2, recursive), 0);
  CommandLine missing = MakeParser();
  const char* absent[] = {"prog", "@/nonexistent/quillmar-options"};
  EXPECT_EQ(missing.Parse(2, absent), 0);
}

}  // namespace
}  // namespace quillmar
