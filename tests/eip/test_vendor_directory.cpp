// Vendor list file: names with ";", numbers without names, raw bytes, skipped lines.
#include <gtest/gtest.h>

#include "eip/vendor_directory.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

using testing::Wide;


TEST(VendorDirectory, ListFileCases) {
  testing::TempFolder folder;
  folder.WriteFile("VendorNames.csv",
                   "1;Acme Controls\r\n"
                   "7;A;B\n"
                   "9\r"
                   "12;\"Quoted\";rest\n"
                   "\n"
                   "name;no number\n"
                   "  20;Indented\n"
                   "30;Gr\xC3\xBC\xC3\x9F" "e\n"
                   "1;Second entry for 1\n");
  VendorDirectory directory;
  ASSERT_EQ(directory.Load(VendorDirectory::ListFilePath(Wide(folder.path().string() + "/")).view()), 1);
  struct Case {
    std::uint32_t number;
    int result;
    std::u16string text;
  } cases[] = {
      {1, 1, u"1 [Acme Controls]"},
      {7, 1, u"7 [A;B]"},
      {9, 1, u"9 []"},
      {12, 1, u"12 [\"Quoted\";rest]"},
      {20, 1, u"20 [Indented]"},
      {30, 1, u"30 [Gr\u00C3\u00BC\u00C3\u009Fe]"},  // bytes above 0x7F shown one per character
      {65000, 0, u"65000"},
  };
  for (const auto& c : cases) {
    WideString text;
    EXPECT_EQ(directory.VendorText(c.number, text), c.result) << c.number;
    EXPECT_EQ(text.str(), c.text) << c.number;
  }
  EXPECT_EQ(directory.Count(), 7u);
}

TEST(VendorDirectory, MissingFileLeavesTheDirectoryAsItWas) {
  testing::TempFolder folder;
  VendorDirectory directory;
  EXPECT_EQ(directory.Load(Wide((folder / "absent.csv").string())), 0);
  directory.Refresh(Wide(folder.path().string() + "/"));
  WideString text;
  EXPECT_EQ(directory.VendorText(1, text), 0);
  EXPECT_EQ(text, u"1");
}

}  // namespace
}  // namespace quillmar
