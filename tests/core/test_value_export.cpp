// Saved values (CSV and XML) and the value log, in real files.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/csv_field.h"
#include "core/value_export.h"
#include "storage/xml_document.h"
#include "tests/common/temp_folder.h"

namespace quillmar {
namespace {

using testing::Wide;


ValueRowSource Rows(std::vector<ValueRowTexts> rows) {
  return [rows = std::move(rows)](std::size_t i) -> std::optional<ValueRowTexts> {
    if (i >= rows.size()) return std::nullopt;
    return rows[i];
  };
}

const std::vector<ValueRowTexts> kRows = {
    {u"0x01 Identity Object / 1 / 1", u"0x0001", u"", u"Vendor"},
    {u"Speed[0]", u"0x01, 0x02, 0x03", u"1.000, 2.000, 3.000", u"Größe"},
};

TEST(SavedValues, CsvFileByteForByte) {
  testing::TempFolder folder;
  const auto path = folder / "Values.csv";
  ASSERT_EQ(SaveValuesCsv(Wide(path), Rows(kRows)), 1);
  EXPECT_EQ(testing::TempFolder::ReadFile(path),
            "Name;Hex;Float;Alias\r\n"
            "0x01 Identity Object / 1 / 1;0x0001;;Vendor\r\n"
            "Speed[0];0x01, 0x02, 0x03;1.000, 2.000, 3.000;Gr\xC3\xB6\xC3\x9F" "e\r\n");
}

TEST(SavedValues, CsvThatCannotBeCreatedLeavesNothing) {
  testing::TempFolder folder;
  const auto blocker = folder.WriteFile("blocker", "x");
  EXPECT_EQ(SaveValuesCsv(Wide(blocker / "Values.csv"), Rows(kRows)), 0);
  // An existing file is only replaced by a complete one.
  const auto existing = folder.WriteFile("old.csv", "old content");
  ASSERT_EQ(SaveValuesCsv(Wide(existing), Rows({})), 1);
  EXPECT_EQ(testing::TempFolder::ReadFile(existing), "Name;Hex;Float;Alias\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

TEST(SavedValues, CellsAreCutAt258Characters) {
  testing::TempFolder folder;
  const auto path = folder / "Values.csv";
  const std::u16string long_alias(300, u'a');
  ASSERT_EQ(SaveValuesCsv(Wide(path), Rows({ValueRowTexts{u"n", u"h", u"f", WideString(long_alias)}})), 1);
  EXPECT_EQ(testing::TempFolder::ReadFile(path), "Name;Hex;Float;Alias\r\nn;h;f;" + std::string(258, 'a') + "\r\n");
}

TEST(SavedValues, XmlFormParsesBack) {
  testing::TempFolder folder;
  const auto path = folder / "Values.xml";
  ASSERT_EQ(SaveValuesXml(Wide(path), Rows(kRows)), 1);
  XmlDocument document;
  ASSERT_EQ(document.Create(XmlDocument::kNoValidation | XmlDocument::kNoExternals), 1);
  ASSERT_EQ(document.LoadFile(Wide(path)), 1);
  std::vector<std::u16string> seen;
  document.Enumerate(u"Quillmar\\Address", [&](int kind, XmlDocument::Node node, std::u16string_view name,
                                              std::u16string_view text) {
    EXPECT_EQ(kind, XmlDocument::kChildNode);
    EXPECT_EQ(name, u"Name");
    WideString hex, alias;
    document.ReadValue(u"Hex", hex, node);
    document.ReadValue(u"Alias", alias, node);
    seen.push_back(std::u16string(text) + u"|" + hex.str() + u"|" + alias.str());
    return 0;
  });
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"0x01 Identity Object / 1 / 1|0x0001|Vendor",
                                               u"Speed[0]|0x01, 0x02, 0x03|Größe"}));
}

TEST(ValueLogLines, FormatFailedRowsAndAppending) {
  testing::TempFolder folder;
  const auto path = folder / "Log.csv";
  folder.WriteFile("Log.csv", "\xEF\xBB\xBF" "earlier line\r\n");
  ValueLog log;
  const LocalTime time{3, 2, 2024, 9, 5, 7};
  log.LogRow(time, kRows[0]);  // off: nothing
  EXPECT_FALSE(log.IsOn());
  log.Start(Wide(path));
  ASSERT_TRUE(log.IsOn());
  log.LogRow(time, kRows[0]);
  log.LogRow(time, {u"0x01 Identity Object / 1 / 2", u"", u"", u""});  // a failed read
  log.Stop();
  log.LogRow(time, kRows[1]);
  EXPECT_EQ(testing::TempFolder::ReadFile(path),
            "\xEF\xBB\xBF" "earlier line\r\n"
            "3.2.2024;9:05:07;0x01 Identity Object / 1 / 1;0x0001;;Vendor\r\n"
            "3.2.2024;9:05:07;0x01 Identity Object / 1 / 2;;;\r\n");
  EXPECT_EQ(ValueLogLine({31, 12, 2025, 23, 59, 0}, kRows[1]),
            u"31.12.2025;23:59:00;Speed[0];0x01, 0x02, 0x03;1.000, 2.000, 3.000;Größe");
}

TEST(CsvFields, TextsFromOutsideStayOneFieldAndNeverAFormula) {
  const struct {
    std::u16string text;
    std::u16string field;
  } cases[] = {
      {u"Vendor", u"Vendor"},
      {u"0x01 Identity Object / 1 / 1", u"0x01 Identity Object / 1 / 1"},
      {u"", u""},
      {u"a;b", u"\"a;b\""},
      {u"say \"hi\"", u"\"say \"\"hi\"\"\""},
      {u"line\nforged", u"\"line\nforged\""},
      {u"cr\rhere", u"\"cr\rhere\""},
      {u"=HYPERLINK(\"x\")", u"\"'=HYPERLINK(\"\"x\"\")\""},
      {u"+1+2", u"\"'+1+2\""},
      {u"-cmd|x", u"\"'-cmd|x\""},
      {u"@SUM(A1)", u"\"'@SUM(A1)\""},
      {u"\tTab", u"\"'\tTab\""},
      {u"\r=1", u"\"'\r=1\""},
      {u"a=1", u"a=1"},  // only a leading sign starts a formula
      // Numbers as the value columns show them stay numbers.
      {u"-1.500", u"-1.500"},
      {u"-1, 2, -3", u"-1, 2, -3"},
      {u"-inf", u"-inf"},
      {u"-1, x", u"\"'-1, x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(CsvField(c.text), c.field);
  }
  EXPECT_EQ(CsvFieldUtf8("=Gr\xC3\xB6\xC3\x9F"
                         "e"),
            "\"'=Gr\xC3\xB6\xC3\x9F"
            "e\"");
}

TEST(SavedValues, AliasesFromOutsideCannotAddColumnsLinesOrFormulas) {
  testing::TempFolder folder;
  const auto path = folder / "Values.csv";
  const ValueRowTexts forged{u"Tag;x", u"0x01", u"-2.000", u"=1+1\r\n1.1.2000;0:00:00;fake;;;"};
  ASSERT_EQ(SaveValuesCsv(Wide(path), Rows({forged})), 1);
  EXPECT_EQ(testing::TempFolder::ReadFile(path),
            "Name;Hex;Float;Alias\r\n"
            "\"Tag;x\";0x01;-2.000;\"'=1+1\r\n1.1.2000;0:00:00;fake;;;\"\r\n");
  EXPECT_EQ(ValueLogLine({3, 2, 2024, 9, 5, 7}, forged),
            u"3.2.2024;9:05:07;\"Tag;x\";0x01;-2.000;\"'=1+1\r\n1.1.2000;0:00:00;fake;;;\"");
}

}  // namespace
}  // namespace quillmar
