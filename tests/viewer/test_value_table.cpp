// The value table over a real list with many rows: statistics for every row on every refresh,
// texts formatted only when drawn or read, and saving and logging that see every row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeView>
#include <string>

#include "core/alias_store.h"
#include "tests/common/temp_folder.h"
#include "viewer/value_table.h"

namespace quillmar {
namespace {

std::string Narrow(const WideString& text) {
  return text.ToUtf8Bytes();
}

// Takes every write as posted, without a device behind it.
class PostedWrites : public WriteSink {
 public:
  int PostWrite(PendingWrite) override { return 1; }
  void RefuseWrite(const StatusMessage&) override {}
};

class ValueTableTest : public ::testing::Test {
 public:
  static constexpr std::uint32_t kRows = 2000;

  void SetUp() override {
    RequestFields fields;
    fields.service = WideString(u"0x0E");
    fields.class_text = WideString(u"100");
    fields.instance = WideString(u"1");
    fields.attribute = WideString::FromUtf8Text("1-" + std::to_string(kRows));
    fields.epath_form = true;
    request_.TakeRequest(fields);
    Answer(0);
    view_.resize(1000, 300);
    ASSERT_EQ(list_.Attach(&view_, ui::kListOwnEditors), 1);
    table_.Attach(list_, texts_);
    view_.show();
  }

  // Every entry answers `base` plus its index, as a read cycle leaves it.
  void Answer(int base) {
    std::lock_guard lock(request_.lock());
    for (std::uint32_t i = 0; i < request_.entry_count(); ++i) {
      const auto value = static_cast<std::uint16_t>(base + static_cast<int>(i));
      request_.entry(i).response = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
      request_.entry(i).read_status = 1;
    }
  }

  std::string Cell(int row, int column) {
    WideString text;
    list_.GetItemText(&text, column, row);
    return Narrow(text);
  }

  Request request_;
  AliasStore aliases_;
  ValueLog log_;
  PostedWrites writes_;
  ViewerOptions options_;
  ValueTable table_{request_, aliases_, log_, writes_, options_};
  QTreeView view_;
  ui::ListView list_;
  ResourceTextSource texts_;
  const LocalTime now_{15, 12, 2026, 12, 0, 0};
};

TEST_F(ValueTableTest, EveryRowKeepsItsStatisticsAndShowsWhatTheLastRefreshSaw) {
  table_.RefreshTable(now_);
  Answer(10);
  // The worker has stored new answers, but until the refresh the rows show the old ones.
  EXPECT_EQ(Cell(1999, kHexColumn), "0x07CF");
  table_.RefreshTable(now_);
  QApplication::processEvents();
  ASSERT_EQ(list_.GetItemCount(), static_cast<int>(kRows));
  EXPECT_EQ(Cell(1999, kHexColumn), "0x07D9");
  EXPECT_EQ(Cell(1999, kMinColumn), "0.000");
  EXPECT_EQ(Cell(1999, kMaxColumn), "2009.000");
  EXPECT_EQ(Cell(1999, kPercentColumn), "100.0%");
  {
    std::lock_guard lock(request_.lock());
    EXPECT_EQ(request_.entry(1999).history.Count(), 2u);  // a row never drawn still keeps its graph
    EXPECT_EQ(request_.entry(1999).maximum, 2009.0);
  }

  // A read that fails shows the failure icon and only the name.
  {
    std::lock_guard lock(request_.lock());
    request_.entry(3).read_status = 0;
  }
  EXPECT_TRUE(table_.RefreshTable(now_));
  EXPECT_EQ(Cell(3, kHexColumn), "");
  EXPECT_EQ(Cell(3, kNameColumn), "0x64 / 1 / 4");
  EXPECT_EQ(list_.model()->Image(3), list_.model()->Image(4) + 1);  // the second icon added
}

TEST_F(ValueTableTest, SavingAndLoggingFormatEveryRow) {
  testing::TempFolder folder;
  log_.Start(testing::Wide(folder / "Log.csv"));
  table_.RefreshTable(now_);
  const std::string log = testing::TempFolder::ReadFile(folder / "Log.csv");
  EXPECT_NE(log.find("15.12.2026;12:00:00;0x64 / 1 / 2000;0x07CF;;"), std::string::npos);
  std::size_t lines = 0;
  for (char c : log) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, kRows);

  const std::optional<ValueRowTexts> last = table_.RowTexts(kRows - 1);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(Narrow(last->name), "0x64 / 1 / 2000");
  EXPECT_EQ(Narrow(last->hex), "0x07CF");
  EXPECT_FALSE(table_.RowTexts(kRows).has_value());
}

TEST_F(ValueTableTest, ATypedTextShowsUntilTheNextRefreshAndTheSelectionStays) {
  table_.RefreshTable(now_);
  ASSERT_EQ(list_.SelectItem(5, true), 1);
  ASSERT_EQ(list_.BeginEdit(5, kAliasColumn), 1);
  list_.editor()->setProperty("text", QStringLiteral("Setpoint"));
  list_.EndEdit(true);
  EXPECT_EQ(Cell(5, kAliasColumn), "Setpoint");
  ASSERT_EQ(list_.BeginEdit(6, kDecColumn), 1);
  list_.editor()->setProperty("text", QStringLiteral("12"));
  list_.EndEdit(true);  // posted: the cell shows the typed number until the device is read again
  EXPECT_EQ(Cell(6, kDecColumn), "12");

  table_.RefreshTable(now_);
  EXPECT_EQ(Cell(5, kAliasColumn), "Setpoint");
  EXPECT_EQ(Cell(6, kDecColumn), "6");
  int selected = -1;
  ASSERT_EQ(list_.GetSelectedItem(&selected, nullptr, nullptr), 1);
  EXPECT_EQ(selected, 5);
}

}  // namespace
}  // namespace quillmar
