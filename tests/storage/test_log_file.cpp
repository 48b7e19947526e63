// Log file: byte order mark, line framing, logging off, placement and fallback, hex dump.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "storage/log_file.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

using testing::Wide;


// Checks where the log file ends up, what a line looks like on disk and how bytes become a hex
// dump. SetFile settles the path, creating folders or falling back to another place, and WriteLine
// then appends to that path, returning 1 for a written line and 0 for a dropped one. The tests
// read the file while the log object is still alive, so a line has to be on disk when WriteLine
// returns.
TEST(LogFileTest, MarkOnlyIntoAnEmptyFileAndLineEnds) {
  testing::TempFolder folder;
  LogFile log;
  log.SetFile(u"", Wide(folder / "Log.csv"));
  ASSERT_EQ(log.Path().str(), Wide(folder / "Log.csv"));
  EXPECT_FALSE(std::filesystem::exists(folder / "Log.csv"));  // the trial open leaves nothing behind

  // A line end that is already there is not doubled: "a\n", "b\r\n" and a line without one all end
  // in a single "\r\n".
  ASSERT_EQ(log.WriteLine(u"a\n"), 1);
  ASSERT_EQ(log.WriteLine(u"b\r\n"), 1);
  ASSERT_EQ(log.WriteLine(u"%s;%d", u"Größe", 5), 1);
  ASSERT_EQ(log.WriteLine(u""), 1);
  // The literals are split because a hex escape takes in every hex digit that follows: "\xBF"
  // directly before "a" would be read as one longer escape.
  EXPECT_EQ(testing::TempFolder::ReadFile(folder / "Log.csv"),
            "\xEF\xBB\xBF" "a\r\nb\r\nGr\xC3\xB6\xC3\x9F" "e;5\r\n\r\n");

  // A second log on the same file appends without a second mark.
  LogFile again;
  // Folder and name given separately lead to the same path as the whole path in the second
  // argument above.
  again.SetFile(Wide(folder.path()), u"Log.csv");
  ASSERT_EQ(again.WriteLine(u"c"), 1);
  EXPECT_EQ(testing::TempFolder::ReadFile(folder / "Log.csv"),
            "\xEF\xBB\xBF" "a\r\nb\r\nGr\xC3\xB6\xC3\x9F" "e;5\r\n\r\nc\r\n");
}

TEST(LogFileTest, LoggingOffTouchesNothing) {
  testing::TempFolder folder;
  LogFile log;
  // Set before SetFile, whose trial open would otherwise touch the disk.
  log.SetFlags(LogFile::kLoggingOff);
  log.SetFile(u"", Wide(folder / "Log.csv"));
  EXPECT_EQ(log.WriteLine(u"x"), 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "Log.csv"));
  log.SetFlags(0);
  // The path was kept while logging was off, so no second SetFile is needed.
  EXPECT_EQ(log.WriteLine(u"x"), 1);
  EXPECT_TRUE(std::filesystem::exists(folder / "Log.csv"));
}

TEST(LogFileTest, MissingFoldersAreCreatedAndUnwritablePlacesFallBack) {
  testing::TempFolder folder;
  LogFile log;
  // Without a file name the log is called Log.txt.
  log.SetFile(Wide(folder / "new/deeper"), std::nullopt);
  EXPECT_EQ(log.Path().str(), Wide(folder / "new/deeper/Log.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "new/deeper"));

  const char* previous = std::getenv("XDG_DATA_HOME");
  const std::string saved = previous ? previous : "";
  ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  const auto blocker = folder.WriteFile("blocker", "a file where a folder should be");
  log.SetFile(u"", Wide(blocker / "Log.csv"));
  // The fallback is the data folder, then a folder named after the program, and the requested file
  // name is kept.
  EXPECT_EQ(log.Path().str(), Wide(folder / "data/tests_storage/Log.csv"));
  EXPECT_EQ(log.WriteLine(u"kept"), 1);
  EXPECT_EQ(testing::TempFolder::ReadFile(folder / "data/tests_storage/Log.csv"), "\xEF\xBB\xBFkept\r\n");

  // Both places unusable: the path stays empty and lines are dropped quietly.
  ::setenv("XDG_DATA_HOME", (blocker / "data").c_str(), 1);
  log.SetFile(u"", Wide(blocker / "Log.csv"));
  EXPECT_TRUE(log.Path().IsEmpty());
  EXPECT_EQ(log.WriteLine(u"lost"), 0);
  // The checks above are all non-fatal, so this line is reached even after a failure. An ASSERT
  // before it could leave the variable changed for later tests.
  if (previous) ::setenv("XDG_DATA_HOME", saved.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}

TEST(LogFileTest, KeepsWorkingWhileAnotherReaderHoldsTheFile) {
  testing::TempFolder folder;
  LogFile log;
  log.SetFile(u"", Wide(folder / "Log.csv"));
  ASSERT_EQ(log.WriteLine(u"one"), 1);
  std::ifstream reader(folder / "Log.csv");
  ASSERT_TRUE(reader.is_open());
  EXPECT_EQ(log.WriteLine(u"two"), 1);
  // Linux allows this while the reader has the file open. The next line must therefore start a new
  // file, with its own mark.
  std::filesystem::remove(folder / "Log.csv");  // deleted by the user while logging
  EXPECT_EQ(log.WriteLine(u"three"), 1);
  EXPECT_EQ(testing::TempFolder::ReadFile(folder / "Log.csv"), "\xEF\xBB\xBFthree\r\n");
}

// A row holds 16 bytes, with "-" instead of a space after each fourth byte if more follow in the
// row. Each missing byte is padded with three spaces: 5 bytes leave 11 missing, 33 spaces; the
// second row of 20 has 4 bytes and 12 missing, 36 spaces.
TEST(LogFileTest, OneLineHexDump) {
  struct Case {
    std::size_t count;
    std::u16string expected;
  } cases[] = {
      {5, u"01 02 03 04-05 " + std::u16string(33, u' ') + u"  "},
      {16, u"01 02 03 04-05 06 07 08-09 0A 0B 0C-0D 0E 0F 10  "},
      {20, u"01 02 03 04-05 06 07 08-09 0A 0B 0C-0D 0E 0F 10  11 12 13 14 " + std::u16string(36, u' ') + u"  "},
      {4, u"01 02 03 04 " + std::u16string(36, u' ') + u"  "},  // no "-" when nothing follows
      {0, u""},
  };
  std::uint8_t bytes[20];
  // Each byte holds its position counted from 1, so a misplaced one is easy to spot.
  for (int i = 0; i < 20; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  for (const auto& c : cases) {
    WideString out;
    LogFile::HexDump(bytes, c.count, LogFile::kHexDumpOneLine, out);
    EXPECT_EQ(out.str(), c.expected) << c.count;
  }
}

}  // namespace
}  // namespace quillmar
