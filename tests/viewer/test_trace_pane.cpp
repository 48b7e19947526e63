// The trace pane on the offscreen platform: following new packets and stopping for a selected
// one, Ctrl+C, pairing and timing columns, the filter, and columns wide enough in every language.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "resources/string_table.h"
#include "text/qt_text.h"
#include "viewer/trace_pane.h"

namespace quillmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// SendRRData, session 1, sender context `context`, with an unconnected data item of `item` bytes.
Bytes SendRRData(std::uint8_t length, std::uint8_t item, std::uint8_t context, const Bytes& message) {
  Bytes bytes = {0x6F, 0x00, length, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, context, 0x00,
                 0x00, 0x00, 0x00,   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,    0x00,
                 0x0A, 0x00, 0x02,   0x00, 0x00, 0x00, 0x00, 0x00, 0xB2, 0x00, item, 0x00};
  bytes.reserve(bytes.size() + message.size());
  for (const std::uint8_t byte : message) bytes.push_back(byte);
  return bytes;
}

// Two Get Attribute Single to Identity 1/1/1 and 1/1/7, combined; the reply refuses the second.
Bytes CombinedRequest(std::uint8_t context) {
  return SendRRData(0x2C, 28, context,
                    {0x0A, 0x02, 0x20, 0x02, 0x24, 0x01, 0x02, 0x00, 0x06, 0x00, 0x0E, 0x00, 0x0E, 0x03,
                     0x20, 0x01, 0x24, 0x01, 0x30, 0x01, 0x0E, 0x03, 0x20, 0x01, 0x24, 0x01, 0x30, 0x07});
}
Bytes CombinedReply(std::uint8_t context) {
  return SendRRData(0x24, 20, context, {0x8A, 0x00, 0x1E, 0x00, 0x02, 0x00, 0x06, 0x00, 0x0C, 0x00,
                                        0x8E, 0x00, 0x00, 0x00, 0x01, 0x00, 0x8E, 0x00, 0x14, 0x00});
}

class TracePaneTest : public ::testing::Test {
 public:
  void Build(unsigned language = kLanguageEnglishUk) {
    texts_.SetLanguage(language);
    pane_ = std::make_unique<TracePane>(nullptr, ring_, texts_, ui::FileDialogRunner{});
    pane_->resize(1400, 300);
    pane_->show();
  }
  // A request and, 800 us later, its reply; 10 ms between exchanges.
  void AddExchanges(int count) {
    for (int i = 0; i < count; ++i) {
      const auto context = static_cast<std::uint8_t>(exchanges_ % 250);
      const std::int64_t at = 1'700'000'000'000'000 + exchanges_ * 10'000;
      ring_.Add(Packet(true, at, CombinedRequest(context)));
      ring_.Add(Packet(false, at + 800, CombinedReply(context)));
      ++exchanges_;
    }
    pane_->Refresh();
  }
  static TracedPacket Packet(bool sent, std::int64_t time, Bytes bytes) {
    return {.sent = sent,
            .local_address = 0x7F000001,
            .local_port = 40000,
            .peer_address = 0x7F000002,
            .peer_port = 44818,
            .time_microseconds = time,
            .bytes = std::move(bytes)};
  }
  QTreeWidget* list() const { return pane_->list(); }
  QString Cell(int row, int column) const { return list()->topLevelItem(row)->text(column); }
  bool AtBottom() const {
    QScrollBar* bar = list()->verticalScrollBar();
    return bar->maximum() > 0 && bar->value() == bar->maximum();
  }

  PacketTraceRing ring_{60};
  ResourceTextSource texts_;
  std::unique_ptr<TracePane> pane_;
  int exchanges_ = 0;
};

TEST_F(TracePaneTest, FollowsNewPacketsUntilAnEarlierOneIsSelectedAndEndFollowsAgain) {
  Build();
  AddExchanges(20);
  ASSERT_EQ(list()->topLevelItemCount(), 40);
  EXPECT_TRUE(pane_->following());
  EXPECT_TRUE(AtBottom());
  EXPECT_EQ(pane_->follow_hint()->text(), ToQString(texts_.FormatText(kTextTraceFollowing)));

  list()->setFocus();
  list()->setCurrentItem(list()->topLevelItem(3));
  EXPECT_FALSE(pane_->following());
  EXPECT_EQ(pane_->follow_hint()->text(), ToQString(texts_.FormatText(kTextTraceNotFollowing)));
  list()->scrollToItem(list()->topLevelItem(3));
  AddExchanges(5);
  EXPECT_FALSE(AtBottom()) << "the list moved away from the selected packet";
  EXPECT_EQ(list()->currentItem()->text(TracePane::kColumnNumber), "#4");

  // The ring (60 packets) lets the oldest go: the selection stays on its packet while it is kept.
  list()->setCurrentItem(list()->topLevelItem(20));
  AddExchanges(10);
  EXPECT_EQ(list()->topLevelItemCount(), 60);
  EXPECT_EQ(Cell(0, TracePane::kColumnNumber), "#11");
  EXPECT_EQ(list()->currentItem()->text(TracePane::kColumnNumber), "#21");
  EXPECT_FALSE(pane_->following());

  QTest::keyClick(list(), Qt::Key_End);
  EXPECT_TRUE(pane_->following());
  AddExchanges(3);
  EXPECT_TRUE(AtBottom());
  EXPECT_EQ(Cell(list()->topLevelItemCount() - 1, TracePane::kColumnNumber), "#76");
}

TEST_F(TracePaneTest, NumbersTimesAndPairsEachExchange) {
  Build();
  AddExchanges(2);
  ASSERT_EQ(list()->topLevelItemCount(), 4);
  // Request #3 went 9.2 ms after reply #2; its reply #4 came 0.8 ms later.
  EXPECT_EQ(Cell(2, TracePane::kColumnSincePrevious), "9.200 ms");
  EXPECT_EQ(Cell(2, TracePane::kColumnPair), "#4");
  EXPECT_EQ(Cell(3, TracePane::kColumnPair), "#3");
  EXPECT_EQ(Cell(3, TracePane::kColumnResponseTime), "0.800 ms");
  EXPECT_TRUE(Cell(2, TracePane::kColumnResponseTime).isEmpty());
  EXPECT_EQ(Cell(2, TracePane::kColumnService),
            "0x0A Multiple Service Packet: 0x0E Get Attribute Single class 0x01, instance 1, attribute 1; "
            "0x0E Get Attribute Single class 0x01, instance 1, attribute 7");
  EXPECT_EQ(Cell(3, TracePane::kColumnStatus),
            "0x1E Embedded service error (0x00 Success, 0x14 Attribute not supported)");
  // The number is shown first, the service and status before the addresses.
  EXPECT_EQ(list()->header()->visualIndex(TracePane::kColumnNumber), 0);
  EXPECT_LT(list()->header()->visualIndex(TracePane::kColumnStatus),
            list()->header()->visualIndex(TracePane::kColumnDevice));
}

TEST_F(TracePaneTest, TheFilterKeepsRowsWhoseDeviceServiceOrStatusMatch) {
  Build();
  AddExchanges(2);
  const auto shown = [&] {
    int n = 0;
    for (int i = 0; i < list()->topLevelItemCount(); ++i) n += list()->topLevelItem(i)->isHidden() ? 0 : 1;
    return n;
  };
  QTest::keyClicks(pane_->filter(), "attribute NOT");
  EXPECT_EQ(shown(), 2) << "the replies name the refusal";
  pane_->SetFilter("127.0.0.2 multiple");
  EXPECT_EQ(shown(), 4);
  pane_->SetFilter("127.0.0.9");
  EXPECT_EQ(shown(), 0);
  AddExchanges(1);
  EXPECT_EQ(shown(), 0) << "new packets pass the filter too";
  pane_->SetFilter("");
  EXPECT_EQ(shown(), 6);
}

TEST_F(TracePaneTest, CtrlCCopiesTheDetailsOrTheTextSelectedInThem) {
  Build();
  AddExchanges(1);
  list()->setFocus();
  list()->setCurrentItem(list()->topLevelItem(1));
  QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
  const QString copied = QApplication::clipboard()->text();
  EXPECT_TRUE(copied.contains("CIP general status: 0x14 Attribute not supported")) << copied.toStdString();
  EXPECT_TRUE(copied.contains("Number of services: 2")) << copied.toStdString();
  EXPECT_TRUE(copied.contains("0000  6F 00 24 00")) << copied.toStdString();

  QPlainTextEdit* details = pane_->details();
  details->setFocus();
  QTest::keyClick(details, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), details->toPlainText());
  QTextCursor cursor = details->textCursor();
  cursor.movePosition(QTextCursor::Start);
  cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
  details->setTextCursor(cursor);
  QTest::keyClick(details, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), cursor.selectedText());
  EXPECT_LT(QApplication::clipboard()->text().size(), 10);
}

TEST_F(TracePaneTest, TheDirectionColumnHoldsItsWidestTextInEveryLanguage) {
  for (const unsigned language : {kLanguageEnglishUk, kLanguageGerman, kLanguageGreek}) {
    SCOPED_TRACE(language);
    Build(language);
    AddExchanges(1);
    const int width = list()->columnWidth(TracePane::kColumnDirection);
    const QFontMetrics metrics = list()->fontMetrics();
    EXPECT_GE(width, list()->header()->sectionSizeHint(TracePane::kColumnDirection));
    for (const unsigned id : {kTextTraceSent, kTextTraceReceived})
      EXPECT_GT(width, metrics.horizontalAdvance(ToQString(texts_.FormatText(id))) + 8);
    // As the view draws it: the text is not elided.
    const QModelIndex cell = list()->model()->index(1, TracePane::kColumnDirection);
    EXPECT_GE(list()->visualRect(cell).width(),
              metrics.horizontalAdvance(Cell(1, TracePane::kColumnDirection)));
  }
}

}  // namespace
}  // namespace quillmar
