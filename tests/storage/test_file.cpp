// File object: open modes, line reader, chunked writes, seeking, mapping, deletion at close.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "storage/file.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

using testing::Wide;


// Checks the file object by its return values, 1 for success and 0 for failure, and by the bytes
// that are left on disk, which a separate helper reads back. Each test has its own temporary
// folder, and tables of cases run in loops that prepare their file anew in each round. Writing,
// seeking and cutting share one position in the open file, so the order of those calls decides the
// result. Content changed through a mapping is compared after Close.
TEST(FileObject, OpenModesOnExistingAndMissingFiles) {
  testing::TempFolder folder;
  struct Case {
    int mode;
    bool opens_existing;
    bool creates_missing;
    bool keeps_content;
  } cases[] = {
      {File::kRead, true, false, true},          {File::kWriteTruncate, true, true, false},
      {File::kWriteExisting, true, false, true}, {File::kWriteAlways, true, true, true},
      {File::kReadWriteAlways, true, true, true}, {File::kReadWriteExisting, true, false, true},
  };
  for (const auto& c : cases) {
    // Written again in each round, because the truncating mode empties it.
    const auto existing = folder.WriteFile("existing.txt", "content");
    // The mode is part of the name, so a file created in one round cannot pass for a missing one
    // in a later round.
    const auto missing = folder / ("missing" + std::to_string(c.mode));
    File file;
    EXPECT_EQ(file.Open(Wide(existing), c.mode), c.opens_existing ? 1 : 0) << c.mode;
    file.Close();
    // Nothing was written in between, so any change comes from opening alone.
    EXPECT_EQ(testing::TempFolder::ReadFile(existing) == "content", c.keeps_content) << c.mode;
    EXPECT_EQ(file.Open(Wide(missing), c.mode), c.creates_missing ? 1 : 0) << c.mode;
    file.Close();
    EXPECT_EQ(std::filesystem::exists(missing), c.creates_missing) << c.mode;
  }
  File file;
  EXPECT_EQ(file.Open(Wide(folder.path()), File::kRead), 0);  // a folder is not a file
  EXPECT_EQ(file.Open(u"", File::kRead), 0);
  EXPECT_EQ(file.Write(1, "x"), 0);  // not open
}

// "\r\n", "\r" and "\n" each end one line. An empty line in the middle is kept, but a line end at
// the very end of the file adds none. With a quote character given, line ends between quotes
// belong to the line. Bytes widen one to one: 0xE9 becomes U+00E9.
TEST(FileObject, ReadLineRules) {
  testing::TempFolder folder;
  struct Case {
    std::string bytes;
    char16_t quote;
    std::vector<std::u16string> lines;
  } cases[] = {
      {"ab\r\nc", 0, {u"ab", u"c"}},
      {"a\rb", 0, {u"a", u"b"}},
      {"x;\"q\r\nr\";y\nnext", u'"', {u"x;\"q\r\nr\";y", u"next"}},
      {"a\n\nb", 0, {u"a", u"", u"b"}},
      {"\xE9\xFF\n", 0, {u"\u00E9\u00FF"}},
      {"", 0, {}},
  };
  for (const auto& c : cases) {
    const auto path = folder.WriteFile("lines.txt", c.bytes);
    File file;
    ASSERT_EQ(file.Open(Wide(path), File::kRead), 1);
    WideString line;
    std::vector<std::u16string> got;
    while (file.ReadLine(line, false, c.quote)) got.push_back(line.str());
    EXPECT_EQ(got, c.lines) << c.bytes;
  }
  // NUL characters are skipped.
  const auto nul = folder.WriteFile("nul.txt", std::string("a\0b\n", 4));
  File file;
  ASSERT_EQ(file.Open(Wide(nul), File::kRead), 1);
  WideString line;
  ASSERT_EQ(file.ReadLine(line, false), 1);
  EXPECT_EQ(line, u"ab");
}

// 3000 characters take 6000 bytes, so the 4096-byte boundary falls after character 2048. The
// running alphabet makes a lost or doubled character there visible.
TEST(FileObject, WideLinesAcrossTheBufferBoundary) {
  testing::TempFolder folder;
  std::string bytes;
  std::u16string expected;
  for (int i = 0; i < 3000; ++i) {  // more than one 4096-byte buffer
    const char16_t c = static_cast<char16_t>(u'A' + i % 26);
    expected.push_back(c);
    bytes.push_back(static_cast<char>(c));
    bytes.push_back('\0');
  }
  // The length is passed because every second byte is NUL. The wide "\r\n" must count as one end,
  // or an empty line would come before "z", which is returned without a line end of its own.
  bytes += std::string("\r\0\n\0z\0", 6);
  const auto path = folder.WriteFile("wide.txt", bytes);
  File file;
  ASSERT_EQ(file.Open(Wide(path), File::kRead), 1);
  WideString line;
  ASSERT_EQ(file.ReadLine(line, true), 1);
  EXPECT_EQ(line.str(), expected);
  ASSERT_EQ(file.ReadLine(line, true), 1);
  EXPECT_EQ(line, u"z");
  EXPECT_EQ(file.ReadLine(line, true), 0);
}

TEST(FileObject, WriteSeekSetEndMapAndMarks) {
  testing::TempFolder folder;
  const auto path = folder / "data.bin";
  File file;
  ASSERT_EQ(file.Open(Wide(path), File::kReadWriteAlways), 1);
  ASSERT_EQ(file.WriteUtf8Mark(), 1);
  // 3145745 bytes, no multiple of a mebibyte, so a short remainder follows three full ones.
  const std::string big(3 * 1048576 + 17, 'q');
  ASSERT_EQ(file.Write(big.size(), big.data()), 1);
  EXPECT_EQ(file.Size(), static_cast<std::int64_t>(big.size() + 3));
  // The first argument picks the origin, 0 the start and 2 the end; the second is the distance.
  ASSERT_EQ(file.Seek(0, 5), 1);
  // Cuts at the current position: the three mark bytes and two "q" remain. The UTF-16 mark added
  // at the end makes 7 bytes.
  ASSERT_EQ(file.SetEnd(), 1);
  EXPECT_EQ(file.Size(), 5);
  ASSERT_EQ(file.Seek(2, 0), 1);
  ASSERT_EQ(file.WriteUtf16Mark(), 1);
  ASSERT_EQ(file.Flush(), 1);
  ASSERT_EQ(file.Map(), 1);
  ASSERT_EQ(file.MappedSize(), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.MappedData()), 7), "\xEF\xBB\xBFqq\xFF\xFE");
  ASSERT_NE(file.MappedWritableData(), nullptr);
  // Index 3 is the first "q" after the mark. The change has to reach the disk by way of the
  // mapping.
  file.MappedWritableData()[3] = 'Z';
  file.Close();
  EXPECT_EQ(testing::TempFolder::ReadFile(path), "\xEF\xBB\xBFZq\xFF\xFE");
  // A closed file reports -1, which sets it apart from an empty one.
  EXPECT_EQ(file.Size(), -1);
  EXPECT_EQ(file.Seek(0, 0), 0);
}

TEST(FileObject, DeleteWhenClosedReallyDeletes) {
  testing::TempFolder folder;
  const auto path = folder / "temporary.tmp";
  {
    File file;
    // There is no Close call: leaving the block destroys the object, and that alone must delete
    // the file. Until then it stays visible under its name.
    ASSERT_EQ(file.Open(Wide(path), File::kWriteTruncate, File::kDeleteWhenClosed), 1);
    ASSERT_EQ(file.Write(3, "abc"), 1);
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace quillmar
