// Command-line parser: option prefixes, quoting, option files and unknown options.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <string>

#include "app/command_line.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

// Goes through WideString to turn UTF-16 into UTF-8, so that failure messages stay readable and
// parser texts can be compared with plain char literals.
std::string Narrow(std::u16string_view text) {
  return WideString(text).ToUtf8Bytes();
}

// Tests take a fresh parser for each line they parse, so that options, free arguments and errors
// of one case cannot leak into the next. The third argument is the default text ("5" for n);
// ranges are not set here, and the test that needs them adds its own options.
CommandLine MakeParser() {
  CommandLine parser;
  parser.AddOption(u"l", CommandLine::kText, u"", u"language");
  parser.AddOption(u"n", CommandLine::kSignedNumber, u"5", u"number");
  parser.AddOption(u"x16", CommandLine::kHexNumber, u"0", u"hex number");
  parser.AddOption(u"demo", CommandLine::kSwitch, u"", u"demo device");
  return parser;
}

// The four lines must give the same value: the name matches in either case, a slash works like a
// dash, quotation marks are stripped, and runs of blanks or trailing blanks add nothing.
TEST(CommandLineParser, LanguageOptionInItsForms) {
  const char16_t* lines[] = {u"prog -l de", u"prog -L \"de\"", u"prog /l de", u"prog   -l    de  "};
  for (const char16_t* line : lines) {
    CommandLine parser = MakeParser();
    EXPECT_EQ(parser.ParseCommandLine(line), 1) << std::u16string(line).size();
    // Asserted rather than expected, because the next line dereferences the optional.
    ASSERT_TRUE(parser.ValueOf(u"l").has_value());
    EXPECT_EQ(*parser.ValueOf(u"l"), u"de");
  }
}

TEST(CommandLineParser, NumbersSwitchesAndFreeArguments) {
  CommandLine parser = MakeParser();
  // The first token is the program's name and is dropped, although it holds a blank and starts
  // with a slash. The -42 after -n is a value, not an option, and inside quotation marks a doubled
  // mark stands for one, so "a ""b""" becomes a "b".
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
  // The name must match whole: -x is no short form of x16. Parsing goes on after the fault, which
  // is why -l en still takes effect although the result is 0.
  EXPECT_EQ(parser.ParseCommandLine(u"prog -x -l en"), 0);
  ASSERT_EQ(parser.FreeArguments().size(), 1u);
  EXPECT_EQ(parser.FreeArguments()[0], u"-x");
  EXPECT_EQ(parser.ValueOf(u"l"), std::u16string(u"en"));
}

TEST(CommandLineParser, OptionFilesAndArgvQuoting) {
  testing::TempFolder folder;
  // The two lines end differently, one in CR LF and one in LF, and the value must come out as "el"
  // without a carriage return.
  const auto options = folder.WriteFile("options.txt", "-l el\r\n-demo\n");
  const auto self = folder.WriteFile("self.txt", "@" + (folder / "self.txt").string() + "\n");
  // Kept in named strings because the argv arrays hold only their c_str() pointers, which must
  // stay valid until Parse has run.
  const std::string at_options = "@" + options.string();
  const std::string at_self = "@" + self.string();
  // The last element holds a blank but is one argument already, so it must come back as one free
  // argument, not as two.
  const char* argv[] = {"/usr/bin/quillmar", at_options.c_str(), "free arg"};
  CommandLine parser = MakeParser();
  EXPECT_EQ(parser.Parse(3, argv), 1);
  EXPECT_EQ(parser.ValueOf(u"l"), std::u16string(u"el"));
  EXPECT_TRUE(parser.IsSet(u"demo"));
  ASSERT_EQ(parser.FreeArguments().size(), 1u);
  EXPECT_EQ(parser.FreeArguments()[0], u"free arg");

  // A file naming itself fails without being read again; a missing file fails.
  const char* recursive[] = {"prog", at_self.c_str()};
  CommandLine again = MakeParser();
  EXPECT_EQ(again.Parse(2, recursive), 0);
  EXPECT_NE(again.error().find(u"names itself"), std::u16string::npos);
  CommandLine missing = MakeParser();
  const char* absent[] = {"prog", "@/nonexistent/quillmar-options"};
  EXPECT_EQ(missing.Parse(2, absent), 0);
}

// One and two dashes lead to the same options, and a value may follow a blank or an equals sign.
// In --L="d e" the quotation marks start in the middle of the token and still hold the blank
// inside the value.
TEST(CommandLineParser, LongOptionsInTheirForms) {
  struct Case {
    const char16_t* line;
    // Null when the line gives no language.
    const char16_t* language;
    bool demo;
  };
  const Case cases[] = {
      {u"prog --demo", nullptr, true},      {u"prog --l de", u"de", false},
      {u"prog --l=de --demo", u"de", true}, {u"prog --L=\"d e\"", u"d e", false},
      {u"prog -demo --l el", u"el", true},  {u"prog /DEMO", nullptr, true},
  };
  for (const Case& c : cases) {
    CommandLine parser = MakeParser();
    EXPECT_EQ(parser.ParseCommandLine(c.line), 1) << Narrow(c.line) << ": " << Narrow(parser.error());
    // A null pointer becomes nullopt, so an option that was not given stays distinct from one
    // given with an empty value.
    EXPECT_EQ(parser.ValueOf(u"l"), c.language ? std::optional<std::u16string>(c.language) : std::nullopt)
        << Narrow(c.line);
    EXPECT_EQ(parser.IsSet(u"demo"), c.demo) << Narrow(c.line);
    EXPECT_TRUE(parser.FreeArguments().empty()) << Narrow(c.line);
  }
}

// The message repeats the option as it was typed, with its own dashes but without an attached
// value: --nope=3 is reported as '--nope'. Blanks after a final -l do not count as an empty value.
TEST(CommandLineParser, FaultsFailWithOneLineSayingWhich) {
  struct Case {
    const char16_t* line;
    const char16_t* error;
  };
  const Case cases[] = {
      {u"prog --demox", u"unknown option '--demox'"},
      {u"prog -x --demo", u"unknown option '-x'"},
      {u"prog --nope=3", u"unknown option '--nope'"},
      {u"prog --demo=yes", u"option '--demo' takes no value"},
      {u"prog --l", u"option '--l' needs a value"},
      {u"prog -l   ", u"option '-l' needs a value"},
      {u"prog -n twelve", u"option '-n' needs a number"},
  };
  for (const Case& c : cases) {
    CommandLine parser = MakeParser();
    EXPECT_EQ(parser.ParseCommandLine(c.line), 0) << Narrow(c.line);
    // The text is compared whole, so a second fault or a usage text added to it would fail here.
    EXPECT_EQ(Narrow(parser.error()), Narrow(c.error));
  }
  // After a bare "--" every token is a free argument, dashes and all.
  CommandLine parser = MakeParser();
  // The "--" itself is not kept as an argument, -l sets nothing, and @x is not opened as an option
  // file; the --demo before it is still parsed as an option.
  EXPECT_EQ(parser.ParseCommandLine(u"prog --demo -- -l @x"), 1);
  EXPECT_FALSE(parser.ValueOf(u"l").has_value());
  EXPECT_EQ(parser.FreeArguments(), (std::vector<std::u16string>{u"-l", u"@x"}));
}

// Arguments from argv are already split, so their quotation marks are plain text. For example,
// a""b must keep both marks, although in a quoted part of a command line two marks stand for one.
TEST(CommandLineParser, ArgumentsWithQuotationMarksComeBackAsGiven) {
  const char* arguments[] = {"", "\"\"", "a\"\"b", "\"", "a \"b", "x y", "\"\" a", "say \"hi\""};
  for (const char* argument : arguments) {
    const char* argv[] = {"prog", argument};
    CommandLine parser = MakeParser();
    EXPECT_EQ(parser.Parse(2, argv), 1) << argument;
    // The empty argument counts too: it must arrive as one empty free argument instead of
    // vanishing.
    ASSERT_EQ(parser.FreeArguments().size(), 1u) << argument;
    EXPECT_EQ(Narrow(parser.FreeArguments()[0]), argument);
  }
}

// Files that name themselves or fan out to many others: every one of them used to be read
// again for each mention, up to the depth limit (k^8 files for k mentions per line).
TEST(CommandLineParser, OptionFilesThatMultiplyAreCutShort) {
  testing::TempFolder folder;
  // Builds one line with the same file mentioned `times` times, separated by blanks. It only
  // composes the path, so a file can mention itself or one that is written later.
  const auto mention = [&](const std::string& name, int times) {
    std::string line;
    for (int i = 0; i < times; ++i) line += "@" + (folder / name).string() + " ";
    return line + "\n";
  };
  // The option stands before the twenty mentions, so it has been read by the time the first of
  // them fails.
  const auto self =
      folder.WriteFile("self.txt", "-l de\n" + mention("self.txt", 10) + mention("self.txt", 10));
  // Each of fan1 to fan7 mentions the next file ten times. Read without a limit, fan2 would be
  // opened 10 times, fan3 100 times and fan8 10^7 times.
  for (int level = 1; level <= 7; ++level) {
    folder.WriteFile("fan" + std::to_string(level) + ".txt",
                     mention("fan" + std::to_string(level + 1) + ".txt", 10));
  }
  folder.WriteFile("fan8.txt", "-demo\n");
  const std::string at_self = "@" + self.string();
  const std::string at_fan = "@" + (folder / "fan1.txt").string();

  // Started after the files are written, so the five seconds cover the two parses and not the
  // setup.
  const auto started = std::chrono::steady_clock::now();
  CommandLine self_parser = MakeParser();
  const char* self_argv[] = {"prog", at_self.c_str()};
  EXPECT_EQ(self_parser.Parse(2, self_argv), 0);
  EXPECT_EQ(self_parser.ValueOf(u"l"), std::u16string(u"de"));  // its own options still count
  CommandLine fan_parser = MakeParser();
  const char* fan_argv[] = {"prog", at_fan.c_str()};
  EXPECT_EQ(fan_parser.Parse(2, fan_argv), 0);
  // rfind with position 0 tests for a prefix; what follows these words in the message is left
  // open.
  EXPECT_EQ(Narrow(fan_parser.error()).rfind("too many option files", 0), 0u) << Narrow(fan_parser.error());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(CommandLineParser, NumbersAreWholeAndInTheirRange) {
  struct Case {
    const char16_t* line;
    std::int64_t number;  // when it parses
    const char* error;    // empty: it parses
  };
  // The limits are tried on both sides: the smallest 64-bit number parses, while
  // 9223372036854775808, one above the largest, fails. Digits followed by anything else fail as a
  // whole, and the quoted " 7" keeps its blank and fails too. A hexadecimal value may carry 0x,
  // and without it 100 means 256, which is above 0xFF.
  const Case cases[] = {
      {u"prog -n 12", 12, ""},
      {u"prog -n -9223372036854775808", std::numeric_limits<std::int64_t>::min(), ""},
      {u"prog -n 12abc", 0, "option '-n' needs a number"},
      {u"prog -n 1.5", 0, "option '-n' needs a number"},
      {u"prog -n 9223372036854775808", 0, "option '-n' needs a number"},
      {u"prog -n \" 7\"", 0, "option '-n' needs a number"},
      {u"prog -x16 FFg", 0, "option '-x16' needs a number"},
      {u"prog -percent 100", 100, ""},
      {u"prog -percent -1", 0, "option '-percent' needs a number from 0 to 100"},
      {u"prog -percent 101", 0, "option '-percent' needs a number from 0 to 100"},
      {u"prog -mask 0xFF", 0xFF, ""},
      {u"prog -mask 100", 0, "option '-mask' needs a number from 0x0 to 0xFF"},
  };
  for (const Case& c : cases) {
    CommandLine parser = MakeParser();
    // Both bounds are inclusive: 100 passes and 101 does not. The range message shows them in the
    // option's own base.
    parser.AddNumberOption(u"percent", CommandLine::kSignedNumber, u"0", u"percent", 0, 100);
    parser.AddNumberOption(u"mask", CommandLine::kHexNumber, u"0", u"mask", 0, 0xFF);
    const bool parses = std::string(c.error).empty();
    EXPECT_EQ(parser.ParseCommandLine(c.line), parses ? 1 : 0) << Narrow(c.line);
    EXPECT_EQ(Narrow(parser.error()), c.error) << Narrow(c.line);
    if (parses) {
      const std::u16string line(c.line);
      // Each line starts with the six characters "prog -", so the name runs from index 6 to the
      // next blank. In "prog -percent 100" that blank is at 13, which gives the 7 letters of
      // percent.
      const std::u16string name = line.substr(6, line.find(u' ', 6) - 6);
      EXPECT_EQ(parser.NumberOf(name), c.number) << Narrow(c.line);
    }
  }
}

TEST(CommandLineParser, OptionFilesAreTextOfAtMostOneMebibyte) {
  testing::TempFolder folder;
  // The two option lines take 7 and 6 bytes and the final newline 1, so 2^20 - 14 blanks make
  // exactly 1 MiB. The lone CR after -demo must end its line as well.
  const auto just_fits =
      folder.WriteFile("fits.txt", "-l de\r\n-demo\r" + std::string((1 << 20) - 14, ' ') + "\n");
  ASSERT_EQ(std::filesystem::file_size(just_fits), 1u << 20);
  const auto too_large = folder.WriteFile("large.txt", std::string((1 << 20) + 1, ' '));
  // The length is given because a string built from the bare literal would stop at the NUL: 6
  // bytes for the first line, 5 for -demo, then the NUL and the newline make 13.
  const auto with_nul = folder.WriteFile("nul.txt", std::string("-l de\n-demo\0\n", 13));
  // Each of the two files has 614401 bytes and fits alone; together they have 1228802, above
  // 1048576, so the second one is refused.
  const auto half = folder.WriteFile("half.txt", std::string(600 * 1024, ' ') + "\n");
  const auto half_again = folder.WriteFile("half2.txt", std::string(600 * 1024, ' ') + "\n");
  struct Case {
    std::string argument;
    std::string error;  // empty: it parses
  };
  // /dev/zero never ends and has no useful size to ask for beforehand, so the limit has to hold
  // while reading.
  const Case cases[] = {
      {"@" + just_fits.string(), ""},
      {"@" + too_large.string(), "the option file '" + too_large.string() + "' is larger than 1 MiB"},
      {"@/dev/zero", "the option file '/dev/zero' is larger than 1 MiB"},
      {"@" + with_nul.string(), "the option file '" + with_nul.string() + "' holds a NUL byte"},
      {"@" + half.string() + " @" + half_again.string(),
       "the option files are larger than 1 MiB in all at '" + half_again.string() + "'"},
  };
  for (const Case& c : cases) {
    CommandLine parser = MakeParser();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(parser.ParseCommandLine(WideString::FromUtf8Text("prog " + c.argument).str()),
              c.error.empty() ? 1 : 0)
        << c.argument;
    EXPECT_EQ(Narrow(parser.error()), c.error);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.argument;
    if (c.error.empty()) {
      EXPECT_EQ(parser.ValueOf(u"l"), std::u16string(u"de"));
      EXPECT_TRUE(parser.IsSet(u"demo"));
    }
  }
}

// One-letter names are listed with one dash and longer ones with two, followed by a word for the
// kind of value, or nothing for a switch. Descriptions line up two blanks after the widest entry,
// the nine characters of "-n NUMBER" and "--x16 HEX".
TEST(CommandLineParser, UsageListsEveryOptionWithItsDescription) {
  const std::string usage = Narrow(MakeParser().Usage(u"quillmar"));
  EXPECT_EQ(usage.rfind("Usage: quillmar [options]\n", 0), 0u) << usage;
  for (const char* line : {"  -l TEXT    language\n", "  -n NUMBER  number\n", "  --x16 HEX  hex number\n",
                           "  --demo     demo device\n"}) {
    EXPECT_NE(usage.find(line), std::string::npos) << line << " in\n" << usage;
  }
}

}  // namespace
}  // namespace quillmar
