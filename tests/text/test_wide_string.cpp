// Wide string: formatting and its cap, tokeniser, line splitter, natural order, conversions.
#include <gtest/gtest.h>

#include <locale.h>

#include <cstdlib>

#include <string>

#include "text/wide_string.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

TEST(WideStringFormat, PatternsUsedByTheProgram) {
  struct Case {
    std::u16string expected;
    WideString text;
  };
  WideString s;
  ASSERT_EQ(s.Format(u"%s - %s", u"192.168.1.10", WideString(u"Drive")), 1);
  EXPECT_EQ(s, u"192.168.1.10 - Drive");
  ASSERT_EQ(s.Format(u"%d,%i,%i,%i,%i", 1, -10, 20, 300, 400), 1);
  EXPECT_EQ(s, u"1,-10,20,300,400");
  ASSERT_EQ(s.Format(u"%I64u", std::uint64_t{18446744073709551615ull}), 1);
  EXPECT_EQ(s, u"18446744073709551615");
  ASSERT_EQ(s.Format(u"%.1f%%", 12.345), 1);
  EXPECT_EQ(s, u"12.3%");
  ASSERT_EQ(s.Format(u"%.3f|%08X|%02x|%-4s|%5s|%c", 1.5, 0xBEEFu, 10, u"ab", "cd", u'Z'), 1);
  EXPECT_EQ(s, u"1.500|0000BEEF|0a|ab  |   cd|Z");
  // Default-width integers are 32 bits, as the patterns were written for.
  ASSERT_EQ(s.Format(u"%u %d", -1, std::int64_t{0x100000001}), 1);
  EXPECT_EQ(s, u"4294967295 1");
  // Non-ASCII text passes through, narrow arguments are UTF-8.
  ASSERT_EQ(s.Format(u"%s/%s", u"Ελληνικά", "Grö\xc3\x9f" "e"), 1);
  EXPECT_EQ(s, u"Ελληνικά/Größe");
}

TEST(WideStringFormat, NumbersIgnoreTheUsersLocale) {
  // A German or Greek user would otherwise see "1,500" and could not type it back.
  locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
  testing::TempFolder folder;
  if (comma == static_cast<locale_t>(0)) {
    // Not installed: build it from the system's locale sources into a folder of our own.
    const std::string command = "localedef -i de_DE -f UTF-8 " + (folder / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
      ::setenv("LOCPATH", folder.path().c_str(), 1);
      comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
      ::unsetenv("LOCPATH");
    }
  }
  if (comma == static_cast<locale_t>(0)) GTEST_SKIP() << "no German locale could be had";
  const locale_t previous = uselocale(comma);
  WideString s;
  s.Format(u"%.3f|%.1f%%", 1.5, 12.25);
  uselocale(previous);
  freelocale(comma);
  EXPECT_EQ(s, u"1.500|12.2%");
}

TEST(WideStringFormat, MismatchedOrMissingArgumentsDoNotCrash) {
  WideString s;
  EXPECT_EQ(s.Format(u"%s %d %f %s"), 1);
  EXPECT_EQ(s.Format(u"%d %s", u"text", 5), 1);
  EXPECT_EQ(s.Format(u"100%"), 1);
  EXPECT_EQ(s, u"100");
  EXPECT_EQ(s.Format(u"%q"), 1);
  EXPECT_EQ(s, u"%q");
}

TEST(WideStringFormat, GrowsInStepsOf260AndFailsBeyondTheCap) {
  WideString s;
  const std::u16string long_text(5000, u'x');
  ASSERT_EQ(s.Format(u"%s", long_text), 1);
  EXPECT_EQ(s.TextLength(), 5000u);
  EXPECT_EQ(s.Capacity(), 260u * 20);  // first multiple of 260 above 5000 + terminator
  const std::u16string huge(WideString::kFormatCap + 20000, u'y');
  EXPECT_EQ(s.Format(u"%s", huge), 0);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.Capacity(), WideString::kInitialCapacity);
  EXPECT_EQ(s.Format(u"%*d", 1000000, 1), 1);  // widths are bounded, not a runaway allocation
}

TEST(WideStringTokens, SplitsAsRequestFieldsExpect) {
  WideString text(u"1-3,5;\"a;b\"");
  WideString token;
  ASSERT_EQ(text.NextToken(token, u",;"), 1);
  EXPECT_EQ(token, u"1-3");
  ASSERT_EQ(text.NextToken(token, u",;"), 1);
  EXPECT_EQ(token, u"5");
  ASSERT_EQ(text.NextToken(token, u",;"), 1);
  EXPECT_EQ(token, u"a;b");
  EXPECT_EQ(text.NextToken(token, u",;"), 0);

  WideString single(u"7");
  ASSERT_EQ(single.NextToken(token, u"-"), 1);
  EXPECT_EQ(token, u"7");
  EXPECT_TRUE(single.IsEmpty());
  EXPECT_EQ(single.NextToken(token, u"-"), 0);

  WideString leading(u",,a");
  ASSERT_EQ(leading.NextToken(token, u","), 1);
  EXPECT_EQ(token, u"a");

  WideString kept(u",a");
  ASSERT_EQ(kept.NextToken(token, u",", true), 1);
  EXPECT_EQ(token, u"");  // keep-leading: the empty field before the comma
  WideString quoted(u"\"x\\\"y\";z");
  ASSERT_EQ(quoted.NextToken(token, u";", false, true), 1);
  EXPECT_EQ(token, u"\"x\\\"y\"");
  EXPECT_EQ(quoted, u"z");
}

TEST(WideStringLines, CrLfAndLastLineRules) {
  WideString text(u"ab\r\n\nc");
  WideString line;
  ASSERT_EQ(text.FirstLine(line), 1);
  EXPECT_EQ(line, u"ab");
  ASSERT_EQ(text.NextLine(line), 1);
  EXPECT_EQ(line, u"");
  ASSERT_EQ(text.NextLine(line), 1);
  EXPECT_EQ(line, u"c");
  EXPECT_EQ(text.NextLine(line), 0);
  ASSERT_EQ(text.FirstLine(line), 1);  // the cursor starts over
  EXPECT_EQ(line, u"ab");
  WideString trailing(u"x\n");
  ASSERT_EQ(trailing.FirstLine(line), 1);
  EXPECT_EQ(trailing.NextLine(line), 0);
}

TEST(WideStringCompare, NaturalOrderWithoutCase) {
  struct Case {
    std::u16string a, b;
    int expected;
  } cases[] = {
      {u"Item2", u"Item10", -1}, {u"Item10", u"Item2", 1}, {u"abc", u"ABC", 0},
      {u"a", u"ab", -1},         {u"x007", u"x7", 0},      {u"900 Byte", u"2 kB", 1},
      {u"", u"", 0},             {u"Ä", u"ä", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideString(c.a).CompareNatural(c.b), c.expected) << std::string(c.a.begin(), c.a.end());
  }
}

TEST(WideStringSearch, FindReplaceTrimAndTrailing) {
  WideString s(u"Hello World");
  EXPECT_EQ(s.Find(u"WORLD"), 6);
  EXPECT_EQ(s.FindFrom(u"o", 5), 7);
  EXPECT_EQ(s.FindChar(u'h'), 0);
  EXPECT_EQ(s.Find(u"xyz"), -1);
  EXPECT_EQ(s.FindFrom(u"o", 100), -1);

  WideString quotes(u"a\"\"\"\"b");
  quotes.Replace(u"\"\"", u"\"");
  EXPECT_EQ(quotes, u"a\"b");  // any run of marks ends as one
  WideString grow(u"aXa");
  grow.Replace(u"a", u"aa");  // would never end with a restart: done in one pass
  EXPECT_EQ(grow, u"aaXaa");

  WideString blanks(u" \t text \r\n");
  blanks.TrimStart();
  blanks.TrimEnd();
  EXPECT_EQ(blanks, u"text");

  WideString folder(u"/tmp");
  folder.EnsureTrailing(u'/');
  folder.EnsureTrailing(u'/');
  EXPECT_EQ(folder, u"/tmp/");
  EXPECT_EQ(folder.DropTrailing(u'/'), 1);
  EXPECT_EQ(folder.DropTrailing(u'/'), 0);
  EXPECT_EQ(folder, u"/tmp");
}

TEST(WideStringConversion, Utf8NarrowAndBytes) {
  WideString text(u"Grüße €𝄞");
  const std::string utf8 = text.ToUtf8Bytes();
  EXPECT_EQ(utf8, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\xF0\x9D\x84\x9E");

  WideString units;
  ASSERT_EQ(text.ToUtf8(units), 1);
  EXPECT_EQ(std::string(units.ToNarrowTruncating()), utf8);
  WideString back;
  ASSERT_EQ(units.FromUtf8(back), 1);
  EXPECT_EQ(back, text);

  WideString narrow;
  ASSERT_EQ(narrow.FromNarrow(utf8), 1);
  EXPECT_EQ(narrow, text);
  EXPECT_EQ(std::string(narrow.ToNarrow()), utf8);

  WideString bytes;
  const unsigned char raw[] = {0x41, 0xE9, 0x00, 0xFF};
  ASSERT_EQ(bytes.FromBytes(raw, sizeof raw), 1);
  EXPECT_EQ(bytes.TextLength(), 4u);
  EXPECT_EQ(bytes[1], u'\u00E9');
  EXPECT_EQ(bytes[3], u'\u00FF');
}

TEST(WideStringConversion, InvalidUtf8NeverReadsPastTheInput) {
  const std::string cases[] = {
      std::string("\xC3"), std::string("\xE2\x82"), std::string("\xF0\x9D\x84"), std::string("\xFF\xFE"),
      std::string("\xED\xA0\x80"), std::string("\xC0\xAF"), std::string("a\x80" "b"),
  };
  for (const auto& bytes : cases) {
    WideString decoded;
    ASSERT_EQ(decoded.FromNarrow(bytes), 1);
    EXPECT_FALSE(decoded.IsEmpty());
    for (std::size_t i = 0; i < decoded.TextLength(); ++i) {
      const char16_t c = decoded[i];
      EXPECT_TRUE(c == u'\uFFFD' || c == u'a' || c == u'b') << static_cast<int>(c);
    }
  }
  // A lone surrogate is written as the replacement character.
  const std::u16string lone(1, static_cast<char16_t>(0xD800));
  EXPECT_EQ(WideString(lone).ToUtf8Bytes(), "\xEF\xBF\xBD");
}

TEST(TextFunctions, FileNamesAndCommandLineHelpers) {
  EXPECT_EQ(FileNamePart(u"/usr/bin/quillmar"), u"quillmar");
  EXPECT_EQ(FileNamePart(u"C:\\dir\\"), u"dir\\");
  struct CutCase {
    std::u16string in, out;
  } cuts[] = {{u"Quillmar.exe", u"Quillmar"}, {u"archive.backup", u"archive.backup"}, {u"noext", u"noext"}};
  for (const auto& c : cuts) {
    std::u16string text = c.in;
    CutExtension(text, 3);
    EXPECT_EQ(text, c.out);
  }
  EXPECT_EQ(ExtensionOf(u"file.zip?x=1"), u".zip");
  EXPECT_EQ(ExtensionOf(u"a.b/c"), u"");
  EXPECT_EQ(ExtensionOf(u"my file.txt"), u".txt");

  std::u16string path = u"C:\\Quillmar.exe";
  EXPECT_EQ(CutLastComponent(path), 1);
  EXPECT_EQ(path, u"C:\\");
  path = u"/opt/quillmar/bin/quillmar";
  EXPECT_EQ(CutLastComponent(path), 1);
  EXPECT_EQ(path, u"/opt/quillmar/bin");
  path = u"quillmar";
  EXPECT_EQ(CutLastComponent(path), 0);

  std::u16string quoted = u"\"x y\"";
  StripQuotes(quoted);
  EXPECT_EQ(quoted, u"x y");
  EXPECT_EQ(SkipFirstToken(u"\"/a b/prog\" -l de"), 12u);
  std::u16string blanks = u"a\r\nb  ";
  CutTrailingBlanks(blanks);
  LineBreaksToBlanks(blanks);
  EXPECT_EQ(blanks, u"a  b");
}

}  // namespace
}  // namespace quillmar
