// The list view on a real tree view: callbacks, in-place editing and its commit and cancel
// rules, click-to-edit timing, the stored column layout, sorting, custom-drawn cells and rows
// whose texts the owner gives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/qt_text.h"
#include "ui/icon_resources.h"
#include "ui/list_view.h"
#include "ui/list_view_layout.h"
#include "ui/list_view_sort.h"

namespace quillmar::ui {
namespace {

// The column count fixes other numbers in the tests: valid columns are 0 to 10, the tables in
// Build have one entry per column, and a saved layout block has 11 times 8, so 88 bytes.
constexpr int kColumns = 11;

// What the owner of the list saw, and how it answers.
struct Owner {
  // Build sets this again for each list it makes, because DoubleClick reaches the list through it.
  ListView* list = nullptr;
  // The gaps matter: columns 0, 1 and 5 are refused, so Tab from column 4 runs into a refusal at
  // 5, while column 10 is editable and has no neighbour to its right.
  std::vector<int> editable{2, 3, 4, 10};
  int begin_answer = kEditWithEditBox;
  // EndEdit returns this to the list; with 0 the typed text is refused and the cell keeps its old
  // text.
  int accept = 1;
  // One call of the end callback. An empty optional stands for a null text pointer, which is how
  // the list reports a cancelled edit, so a cancel stays distinct from a commit of an empty
  // string.
  struct EndCall {
    int row;
    int column;
    std::uint32_t item_data;
    std::optional<std::u16string> text;
  };
  std::vector<EndCall> ends;
  std::vector<std::uint32_t> deleted;
  std::vector<int> returns;
  // A hand-driven clock in milliseconds. Tests add to it to cross the three-second limit of
  // click-to-edit without really waiting.
  std::int64_t now_ms = 100000;
};

// Answers the list's question whether a cell may be edited by looking the column up in `editable`.
// The row plays no part, so a column is open or closed for the whole list.
int BeginEdit(ListView*, int, int column, std::uint32_t, const WideString*, void* user) {
  auto* owner = static_cast<Owner*>(user);
  for (int c : owner->editable) {
    if (c == column) return owner->begin_answer;
  }
  return kEditRefused;
}

// Copies the text into the record, so the tests can check it after the edit is over and the
// pointer is no longer of use.
int EndEdit(ListView*, int row, int column, std::uint32_t item_data, const WideString* text, void* user) {
  auto* owner = static_cast<Owner*>(user);
  std::optional<std::u16string> copy;
  if (text) copy = text->str();
  owner->ends.push_back({row, column, item_data, copy});
  return owner->accept;
}

// The double click starts the edit from the owner's side. BeginEdit on the list then asks the
// BeginEdit callback above, so a double click on a closed column is refused there and not here.
void DoubleClick(int row, int column, std::uint32_t, void* user) {
  static_cast<Owner*>(user)->list->BeginEdit(row, column);
}

void Deleted(int, std::uint32_t item_data, void* user) {
  static_cast<Owner*>(user)->deleted.push_back(item_data);
}

void ReturnKey(int row, std::uint32_t, void* user) {
  static_cast<Owner*>(user)->returns.push_back(row);
}

std::int64_t Clock(void* user) {
  return static_cast<Owner*>(user)->now_ms;
}

// A window with the list and, beside it, a button standing in for the toolbar.
class ListViewTest : public ::testing::Test {
 public:
  void SetUp() override { Build(kListOwnEditors | kListColumnMenu); }

  // Some tests call this a second time to get other flags. Assigning `window_` then destroys the
  // previous window with its tree view and header while the previous ListView still exists, so
  // pointers a test took from the old view are dead afterwards. `owner_` keeps its records across
  // the calls.
  void Build(unsigned flags) {
    window_ = std::make_unique<QWidget>();
    // The layout, the button and the tree view all have the window as parent and are deleted with
    // it, which is why the fixture holds the last two as plain pointers.
    auto* layout = new QVBoxLayout(window_.get());
    outside_ = new QPushButton(QStringLiteral("Outside"), window_.get());
    tree_ = new QTreeView(window_.get());
    layout->addWidget(outside_);
    layout->addWidget(tree_);
    window_->resize(900, 300);
    list_ = std::make_unique<ListView>();
    owner_.list = list_.get();
    ASSERT_EQ(list_->Attach(tree_, flags), 1);
    list_->SetExtendedStyle(kListExFullRowSelect | kListExHeaderDragDrop,
                            kListExFullRowSelect | kListExHeaderDragDrop);
    // The widths are halved when the columns are inserted: 1300 in total becomes 650, which fits
    // the 900 pixel window, so clicks can reach the last column without scrolling sideways. Column
    // 0 thus starts 100 wide and column 2 starts 50 wide.
    const int widths[kColumns] = {200, 100, 100, 100, 100, 200, 100, 100, 100, 100, 100};
    const int formats[kColumns] = {kColumnLeft,  kColumnRight, kColumnRight,  kColumnRight,
                                   kColumnRight, kColumnRight, kColumnCenter, kColumnCenter,
                                   kColumnRight, kColumnRight, kColumnLeft};
    for (int c = 0; c < kColumns; ++c) {
      ASSERT_EQ(list_->InsertColumn(FromQString(QStringLiteral("Col %1").arg(c)).view(), c, widths[c] / 2,
                                    formats[c]),
                c);
    }
    // Item data is the row number plus 100, so a callback that mixed up the two would show: row 17
    // carries 117. Thirty rows are also meant to be more than the window can show, which the
    // scrolling tests need.
    for (int r = 0; r < 30; ++r) {
      ASSERT_EQ(list_->InsertItem(FromQString(QStringLiteral("Row %1").arg(r)).view(), kNoImage, 100 + r, r),
                r);
      // Starts at 1 because InsertItem has already given column 0 its text. The cell in row 3,
      // column 3 reads "3.3", so a text tells where it came from.
      for (int c = 1; c < kColumns; ++c) {
        list_->SetItemText(FromQString(QStringLiteral("%1.%2").arg(r).arg(c)).view(), c, r);
      }
    }
    list_->SetCallbacks(
        {.double_click = &DoubleClick, .delete_item = &Deleted, .return_key = &ReturnKey, .user = &owner_});
    list_->SetEditCallbacks({.begin_edit = &BeginEdit, .end_edit = &EndEdit, .user = &owner_});
    list_->SetTickSource(&Clock, &owner_);
    // Two milliseconds keep the tests fast: an edit started by a click waits for the double-click
    // time to pass, so a wait of 10 ms is enough to show that none is coming.
    list_->SetDoubleClickTime(2);
    window_->show();
    window_->activateWindow();
    // The focus checks need an active window, as a widget in an inactive one does not report
    // having the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    tree_->setFocus();
  }

  // The rectangle is in viewport coordinates, so the result can go straight into mouse events for
  // the viewport. The check is an EXPECT because the ASSERT macros cannot be used in a function
  // that returns a value.
  QPoint CellCenter(int row, int column) const {
    QRect rect;
    EXPECT_EQ(list_->GetSubItemRect(row, column, &rect), 1);
    return rect.center();
  }

  // The events of a real double click: press, release, press, double click, release.
  void DoubleClickCell(int row, int column) {
    const QPoint at = CellCenter(row, column);
    QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, at);
    QTest::mousePress(tree_->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree_->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(tree_->viewport(), Qt::LeftButton, {}, at);
  }

  // Null both when no edit is running and when the running editor is a combo box.
  QLineEdit* EditBox() const { return qobject_cast<QLineEdit*>(list_->editor()); }

  // Takes the row first, while GetItemText and SetItemText take the column before the row;
  // swapping them would read another cell without an error.
  std::u16string Text(int row, int column) const {
    WideString text;
    list_->GetItemText(&text, column, row);
    return text.str();
  }

  // Members are destroyed in reverse order, so the list goes first, then the window with the view,
  // and the owner last. The callbacks hold a pointer to the owner, so it has to outlive the list.
  Owner owner_;
  std::unique_ptr<QWidget> window_;
  QPushButton* outside_ = nullptr;
  QTreeView* tree_ = nullptr;
  std::unique_ptr<ListView> list_;
};

TEST_F(ListViewTest, DoubleClickEditsOnlyTheColumnsTheOwnerAllows) {
  for (int column : {0, 1, 5}) {
    DoubleClickCell(3, column);
    EXPECT_EQ(list_->IsEditing(), 0) << "column " << column;
    EXPECT_EQ(list_->editor(), nullptr);
  }
  DoubleClickCell(3, 3);
  ASSERT_EQ(list_->IsEditing(), 1);
  QLineEdit* edit = EditBox();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), QStringLiteral("3.3"));
  // The whole text is selected when the editor opens. The other tests depend on this: typing "42"
  // replaces "2.3" and does not add to it.
  EXPECT_EQ(edit->selectedText(), QStringLiteral("3.3"));
  EXPECT_TRUE(edit->hasFocus());
  // The editor takes over the alignment of its column; column 3 was inserted as kColumnRight.
  EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
  // Laid inside the cell, one pixel in from each side.
  QRect cell;
  list_->GetSubItemRect(3, 3, &cell);
  EXPECT_EQ(edit->geometry(), cell.adjusted(1, 0, -1, 0));
  EXPECT_EQ(list_->edit_row(), 3);
  EXPECT_EQ(list_->edit_column(), 3);
}

TEST_F(ListViewTest, EnterCommitsAndEscapeCancels) {
  list_->BeginEdit(2, 3);
  ASSERT_NE(EditBox(), nullptr);
  QTest::keyClicks(EditBox(), "42");
  QTest::keyClick(EditBox(), Qt::Key_Return);
  EXPECT_EQ(list_->IsEditing(), 0);
  ASSERT_EQ(owner_.ends.size(), 1u);
  EXPECT_EQ(owner_.ends[0].row, 2);
  EXPECT_EQ(owner_.ends[0].column, 3);
  EXPECT_EQ(owner_.ends[0].item_data, 102u);
  EXPECT_EQ(owner_.ends[0].text, std::u16string(u"42"));
  EXPECT_EQ(Text(2, 3), u"42");
  // Once the editor is gone the keyboard focus is back with the list, so the user can go on with
  // the keys.
  EXPECT_TRUE(tree_->hasFocus());

  list_->BeginEdit(2, 4);
  QTest::keyClicks(EditBox(), "7");
  QTest::keyClick(EditBox(), Qt::Key_Escape);
  EXPECT_EQ(list_->IsEditing(), 0);
  // A cancelled edit is reported to the owner too, so there are two calls by now; the second one
  // carries no text.
  ASSERT_EQ(owner_.ends.size(), 2u);
  EXPECT_FALSE(owner_.ends[1].text.has_value());
  EXPECT_EQ(Text(2, 4), u"2.4");
  EXPECT_TRUE(window_->isVisible());  // Escape did not reach the window
}

TEST_F(ListViewTest, RefusedTextLeavesTheCellAlone) {
  owner_.accept = 0;
  list_->BeginEdit(1, 3);
  QTest::keyClicks(EditBox(), "abc");
  QTest::keyClick(EditBox(), Qt::Key_Return);
  ASSERT_EQ(owner_.ends.size(), 1u);
  EXPECT_EQ(owner_.ends[0].text, std::u16string(u"abc"));
  EXPECT_EQ(Text(1, 3), u"1.3");
}

TEST_F(ListViewTest, TabMovesToTheNeighbourCellWhenTheOwnerAllowsIt) {
  list_->BeginEdit(4, 3);
  QTest::keyClicks(EditBox(), "9");
  QTest::keyClick(EditBox(), Qt::Key_Tab);
  // Tab first commits the open cell and then asks the owner about the next one, so the 9 is stored
  // before the editor opens in column 4.
  EXPECT_EQ(Text(4, 3), u"9");
  ASSERT_EQ(list_->IsEditing(), 1);
  EXPECT_EQ(list_->edit_column(), 4);
  EXPECT_EQ(EditBox()->text(), QStringLiteral("4.4"));

  // Column 5 is not editable: the edit ends and the list keeps the focus.
  QTest::keyClick(EditBox(), Qt::Key_Tab);
  EXPECT_EQ(list_->IsEditing(), 0);
  EXPECT_TRUE(tree_->hasFocus());
  // One call for column 3 and one for column 4. The refused start in column 5 opened nothing, so
  // it has no end to report.
  EXPECT_EQ(owner_.ends.size(), 2u);

  list_->BeginEdit(4, 3);
  QTest::keyClick(EditBox(), Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(list_->IsEditing(), 1);
  EXPECT_EQ(list_->edit_column(), 2);

  // The last column has no neighbour to the right.
  list_->BeginEdit(4, 10);
  // The edit in column 2 was still open when this one was asked for. A new BeginEdit has to take
  // its place, so that these keys land in column 10.
  QTest::keyClicks(EditBox(), "alias");
  QTest::keyClick(EditBox(), Qt::Key_Tab);
  EXPECT_EQ(list_->IsEditing(), 0);
  EXPECT_EQ(Text(4, 10), u"alias");
  EXPECT_TRUE(tree_->hasFocus());
}

TEST_F(ListViewTest, ClickOutsideCancelsAndClickInTheListCommits) {
  list_->BeginEdit(2, 3);
  QTest::keyClicks(EditBox(), "5");
  // A press outside the list drops the text, unlike a focus change by keyboard, which commits it.
  // The click would move the focus as well, so the cancel has to win over the commit.
  QTest::mouseClick(outside_, Qt::LeftButton);
  EXPECT_EQ(list_->IsEditing(), 0);
  ASSERT_EQ(owner_.ends.size(), 1u);
  EXPECT_FALSE(owner_.ends[0].text.has_value());
  EXPECT_EQ(Text(2, 3), u"2.3");

  list_->BeginEdit(2, 3);
  QTest::keyClicks(EditBox(), "6");
  QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, CellCenter(7, 1));
  EXPECT_EQ(list_->IsEditing(), 0);
  ASSERT_EQ(owner_.ends.size(), 2u);
  EXPECT_EQ(owner_.ends[1].text, std::u16string(u"6"));
  EXPECT_EQ(Text(2, 3), u"6");
  int row = -1;
  ASSERT_EQ(list_->GetSelectedItem(&row, nullptr, nullptr), 1);
  EXPECT_EQ(row, 7);  // the click went on to the list
}

// Each case changes the cell's place or content under an open editor. The edit must then end
// exactly once and as a cancel, so the owner gets a single call without text.
TEST_F(ListViewTest, ScrollingAndOtherInterruptionsCancel) {
  struct Case {
    const char* what;
    std::function<void(ListViewTest&)> act;
  };
  const std::vector<Case> cases = {
      {"wheel",
       [](ListViewTest& t) {
         const QPoint at = t.CellCenter(2, 1);
         // The angle delta of -120 is one notch of a common mouse wheel, turned towards the user.
         // sendEvent delivers it before returning, so the result can be checked at once.
         QWheelEvent wheel(at, t.tree_->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(t.tree_->viewport(), &wheel);
       }},
      {"scroll bar", [](ListViewTest& t) { t.tree_->verticalScrollBar()->setValue(5); }},
      {"header tracking", [](ListViewTest& t) { t.tree_->header()->resizeSection(1, 80); }},
      {"rescale", [](ListViewTest& t) { t.list_->Rescale(1.0); }},
      {"text of the cell set", [](ListViewTest& t) { t.list_->SetItemText(u"new", 3, 2); }},
  };
  for (const Case& c : cases) {
    // Earlier cases leave the view scrolled. Going back to the top keeps row 2 in view and makes
    // sure that the later setValue(5) is a real change, since a scroll bar does not signal a value
    // it already has.
    tree_->verticalScrollBar()->setValue(0);
    owner_.ends.clear();
    ASSERT_EQ(list_->BeginEdit(2, 3), 1) << c.what;
    c.act(*this);
    EXPECT_EQ(list_->IsEditing(), 0) << c.what;
    ASSERT_EQ(owner_.ends.size(), 1u) << c.what;
    EXPECT_FALSE(owner_.ends[0].text.has_value()) << c.what;
  }
  // The last case set this text while the cell was being edited. The cancel must not put the old
  // text back over it.
  EXPECT_EQ(Text(2, 3), u"new");

  // Setting another cell's text leaves the edit open.
  list_->BeginEdit(2, 3);
  list_->SetItemText(u"other", 4, 2);
  EXPECT_EQ(list_->IsEditing(), 1);
}

TEST_F(ListViewTest, ClickToEditNeedsASecondClickWithinThreeSeconds) {
  QWidget* viewport = tree_->viewport();
  // First click on an unselected row only selects it.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, CellCenter(5, 3));
  // The flag shows whether the press counted as the second of a pair. Checking it as well as
  // IsEditing separates "not armed" from "armed but not opened yet".
  EXPECT_FALSE(list_->flags() & kListClickEditArmed);
  QTest::qWait(10);
  EXPECT_EQ(list_->IsEditing(), 0);

  // A second click 1 s later edits the clicked cell once the double-click time has passed.
  owner_.now_ms += 1000;
  // The second click is in column 4 and the first was in column 3: the row has to be the same, and
  // the cell of the later click is the one that opens.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, CellCenter(5, 4));
  QTRY_COMPARE_WITH_TIMEOUT(list_->IsEditing(), 1, 1000);
  EXPECT_EQ(list_->edit_row(), 5);
  EXPECT_EQ(list_->edit_column(), 4);
  QTest::keyClick(EditBox(), Qt::Key_Escape);

  // More than 3 s after the previous press nothing is armed.
  owner_.now_ms += 3001;
  // The last press was at 101000 and this one is at 104001, one millisecond past the limit of
  // 3000. Press and release are sent apart so that the flag can be read while the button is down.
  QTest::mousePress(viewport, Qt::LeftButton, {}, CellCenter(5, 3));
  EXPECT_FALSE(list_->flags() & kListClickEditArmed);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, CellCenter(5, 3));
  QTest::qWait(10);
  EXPECT_EQ(list_->IsEditing(), 0);

  // A quick click on another row arms, but the row it lands on was not the selected one.
  owner_.now_ms += 500;
  QTest::mouseClick(viewport, Qt::LeftButton, {}, CellCenter(8, 3));
  QTest::qWait(10);
  EXPECT_EQ(list_->IsEditing(), 0);
  int row = -1;
  list_->GetSelectedItem(&row, nullptr, nullptr);
  EXPECT_EQ(row, 8);
}

TEST_F(ListViewTest, EditorKeepsItsKeysAndCommitsWhenTheFocusMovesOn) {
  list_->BeginEdit(2, 3);
  // Down and PageDown would move the current row if they reached the tree view. The check below
  // shows that they stay in the editor and do not end the edit.
  QTest::keyClick(EditBox(), Qt::Key_Down);
  QTest::keyClick(EditBox(), Qt::Key_PageDown);
  ASSERT_EQ(list_->IsEditing(), 1);
  EXPECT_EQ(tree_->currentIndex().row(), 2);  // the list did not move under the editor

  QTest::keyClicks(EditBox(), "8");
  // Moving the focus by keyboard commits the text. Clicking the same button would cancel it, so
  // the reason given here matters.
  outside_->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(list_->IsEditing(), 0);
  EXPECT_EQ(Text(2, 3), u"8");
}

struct SelectionLog {
  // Gets a row for each change of a row's selection state, so a move from row 3 to row 5 adds both
  // numbers.
  std::vector<int> selections;
  int cleared = 0;
  std::vector<std::pair<int, int>> clicks;
};

void OnSelection(int row, std::uint32_t, void* user) {
  static_cast<SelectionLog*>(user)->selections.push_back(row);
}
// No row is left when this is called, so the list passes -1 and item data 0 in place of real
// values.
void OnCleared(int row, std::uint32_t item_data, void* user) {
  EXPECT_EQ(row, -1);
  EXPECT_EQ(item_data, 0u);
  ++static_cast<SelectionLog*>(user)->cleared;
}
void OnClick(int row, int column, std::uint32_t, void* user) {
  static_cast<SelectionLog*>(user)->clicks.emplace_back(row, column);
}

TEST_F(ListViewTest, SelectionAndClickCallbacks) {
  SelectionLog log;
  // This replaces the whole set given in Build. Callbacks not named here fall back to their
  // defaults, so the fixture's double click, delete and return handlers are gone for this test.
  list_->SetCallbacks(
      {.click = &OnClick, .selection = &OnSelection, .selection_cleared = &OnCleared, .user = &log});
  QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, CellCenter(3, 2));
  EXPECT_EQ(log.selections, std::vector<int>{3});
  ASSERT_EQ(log.clicks.size(), 1u);
  EXPECT_EQ(log.clicks[0], std::make_pair(3, 2));
  QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, CellCenter(5, 1));
  EXPECT_EQ(log.selections, (std::vector<int>{3, 3, 5}));  // row 3 deselected, row 5 selected
  // Moving the selection to another row does not count as clearing it; deselecting the last
  // selected row, as the next call does, does.
  EXPECT_EQ(log.cleared, 0);
  list_->SelectItem(5, false);
  EXPECT_EQ(log.cleared, 1);
}

TEST_F(ListViewTest, ReturnAndSelectAllKeys) {
  list_->SelectItem(6, true);
  QTest::keyClick(tree_, Qt::Key_Return);
  EXPECT_EQ(owner_.returns, std::vector<int>{6});
  QTest::keyClick(tree_, Qt::Key_A, Qt::ControlModifier);
  int count = 0;
  // The fourth argument is the row after which the search begins, so feeding each found row back
  // in walks through the whole selection. It starts at -1, before row 0, and ends when nothing
  // further is found.
  for (int row = -1; list_->GetSelectedItem(&row, nullptr, nullptr, row) == 1;) ++count;
  EXPECT_EQ(count, list_->GetItemCount());
}

TEST_F(ListViewTest, RowsAreFoundAndDeletedWithTheirItemData) {
  int row = -1;
  ASSERT_EQ(list_->FindItemByData(-1, 117, &row), 1);
  EXPECT_EQ(row, 17);
  // The search begins after the given row, so starting at 17 skips row 17 itself. No other row
  // carries 117, and the call finds nothing.
  EXPECT_EQ(list_->FindItemByData(17, 117, &row), 0);
  WideString text;
  std::uint32_t data = 0;
  ASSERT_EQ(list_->GetItem(17, &text, &data, 2), 1);
  EXPECT_EQ(text, u"17.2");
  EXPECT_EQ(data, 117u);

  // The edit is left open on purpose: deleting the rows has to end it, or the editor would sit
  // over a cell that is gone.
  list_->BeginEdit(3, 3);
  list_->DeleteAllItems();
  EXPECT_EQ(list_->IsEditing(), 0);
  EXPECT_EQ(list_->GetItemCount(), 0);
  // The owner hears of each of the 30 rows, from item data 100 to 129 in row order, so it can
  // release what it keeps for them.
  ASSERT_EQ(owner_.deleted.size(), 30u);
  EXPECT_EQ(owner_.deleted.front(), 100u);
  EXPECT_EQ(owner_.deleted.back(), 129u);
}

TEST_F(ListViewTest, FirstColumnEditorStartsPastTheRowImage) {
  const int image = list_->AddIcon(115);
  ASSERT_EQ(image, 0);
  // Inserted at row 0, so the earlier rows move down by one and row 0 is the one with an image.
  list_->InsertItem(u"with image", image, 999, 0);
  owner_.editable = {0};
  QRect label;
  ASSERT_EQ(list_->GetSubItemRect(0, 0, &label), 1);
  // The view's rectangle covers the image as well, while GetSubItemRect for column 0 covers the
  // label. The difference between the two left edges must leave room for the icon.
  const QRect cell = tree_->visualRect(list_->model()->index(0, 0));
  EXPECT_GE(label.left(), cell.left() + tree_->iconSize().width());
  ASSERT_EQ(list_->BeginEdit(0, 0), 1);
  EXPECT_EQ(EditBox()->geometry().left(), label.left());
  EXPECT_EQ(EditBox()->geometry().right(), label.right() - 2 * 2);
}

TEST_F(ListViewTest, LongTextsAreCutWhenRead) {
  const std::u16string long_text(400, u'x');
  list_->SetItemText(long_text, 1, 0);
  EXPECT_EQ(Text(0, 1).size(), kListTextLimit);
}

TEST_F(ListViewTest, RedrawLockIsCounted) {
  // False takes a lock and true gives one back. The count goes 1, 2, 1, and drawing is still off;
  // the next true brings it to 0 and drawing resumes. One more true leaves it at 0, so a single
  // false is enough to lock again.
  list_->LockRedraw(false);
  list_->LockRedraw(false);
  list_->LockRedraw(true);
  EXPECT_FALSE(tree_->updatesEnabled());
  list_->LockRedraw(true);
  EXPECT_TRUE(tree_->updatesEnabled());
  list_->LockRedraw(true);  // never below zero: the next lock still stops redrawing
  list_->LockRedraw(false);
  EXPECT_FALSE(tree_->updatesEnabled());
  list_->LockRedraw(true);
}

TEST_F(ListViewTest, ColumnLayoutRoundTripsWithReorderedColumns) {
  QHeaderView* header = tree_->header();
  // moveSection works with positions, not column numbers, so each column's position is looked up
  // just before its move. After the first move the order is 10, 0, 1, 2, 3 and so on, which puts
  // column 3 at position 4; moving it to 5 gives 10, 0, 1, 2, 4, 3, 5.
  header->moveSection(header->visualIndex(10), 0);
  header->moveSection(header->visualIndex(3), 5);
  list_->SetColumnWidth(2, 77);
  std::vector<std::uint8_t> block;
  ASSERT_EQ(list_->SaveColumns(&block), 1);
  // Each of the 11 columns takes 8 bytes: four for the display order and four for the width, with
  // all the orders ahead of the widths.
  ASSERT_EQ(block.size(), 88u);
  // Display order first: column 10 is shown first.
  EXPECT_EQ(block[0], 10);
  // The number 10 sits in the first byte and the other three are zero, so values are stored with
  // the low byte first.
  EXPECT_EQ(block[1] | block[2] | block[3], 0);

  // The order is read out now because Build below destroys this view, and `header` with it.
  std::vector<int> order;
  for (int position = 0; position < kColumns; ++position) order.push_back(header->logicalIndex(position));

  // A fresh list takes the stored layout over.
  Build(kListOwnEditors);
  ASSERT_EQ(list_->RestoreColumns(block), 1);
  for (int position = 0; position < kColumns; ++position) {
    EXPECT_EQ(tree_->header()->logicalIndex(position), order[static_cast<std::size_t>(position)]);
  }
  // Build gave column 2 a width of 50, so 77 can only have come from the block.
  EXPECT_EQ(list_->GetColumnWidth(2), 77);
  EXPECT_EQ(list_->GetColumnWidth(0), 100);

  // A block for 10 columns does not fit 11 and changes nothing.
  std::vector<std::uint8_t> short_block(block.begin(), block.begin() + 80);
  // The cut block still says 77 for no column the list would accept: it has 80 bytes where 88 are
  // needed. Setting 50 first makes even a partly applied layout visible.
  list_->SetColumnWidth(2, 50);
  EXPECT_EQ(list_->RestoreColumns(short_block), 0);
  EXPECT_EQ(list_->GetColumnWidth(2), 50);
}

TEST_F(ListViewTest, RescaleKeepsStoredWidthsAt96Dpi) {
  list_->SetColumnWidth(0, 200);
  list_->Rescale(1.5);
  // The shown width follows the scale, 200 times 1.5, while the saved block below holds 200 again.
  // A layout saved on one display can so be restored on another with a different scale.
  EXPECT_EQ(list_->GetColumnWidth(0), 300);
  std::vector<std::uint8_t> block;
  ASSERT_EQ(list_->SaveColumns(&block), 1);
  ColumnLayout layout;
  ASSERT_TRUE(DecodeColumnLayout(block, kColumns, &layout));
  EXPECT_EQ(layout.widths[0], 200);
}

TEST(ColumnLayoutBlock, RefusesWrongSizesAndDamagedOrders) {
  ColumnLayout layout{{2, 0, 1}, {10, 20, 30}};
  const std::vector<std::uint8_t> block = EncodeColumnLayout(layout);
  ASSERT_EQ(block.size(), 24u);
  EXPECT_EQ(block[0], 2);
  // Three orders of four bytes fill bytes 0 to 11, so the first width begins at byte 12.
  EXPECT_EQ(block[12], 10);
  ColumnLayout read;
  ASSERT_TRUE(DecodeColumnLayout(block, 3, &read));
  EXPECT_EQ(read.order, layout.order);
  EXPECT_EQ(read.widths, layout.widths);
  // Four columns would need 32 bytes and the block has 24.
  EXPECT_FALSE(DecodeColumnLayout(block, 4, &read));
  std::vector<std::uint8_t> twice = block;
  twice[0] = 1;  // order 1, 0, 1: column 2 would vanish
  EXPECT_FALSE(DecodeColumnLayout(twice, 3, &read));
}

TEST(CellTextOrder, SizesByByteCountOtherTextsNaturally) {
  struct Case {
    std::u16string a;
    std::u16string b;
    // The expected sign of the comparison: -1 when `a` sorts first, 1 when `b` does, 0 when they
    // rank the same.
    int sign;
  };
  const Case cases[] = {
      {u"900 Byte", u"2 kB", -1},      // 900 against 2048, though "2" < "9" as text
      {u"1 MByte", u"1023 kByte", 1},  // 1048576 against 1047552
      {u"3 GB", u"3 GByte", 0},       {u"1 TB", u"1 PB", -1},
      {u"item 9", u"item 10", -1},    {u"1.000", u"999", 1},     // the thousands separator is taken out
      {u"10:05", u"9:59", 1},                                    // so is ":"
      {u"abc", u"ABD", -1},           {u"12 Byte", u"abc", -1},  // only one size: natural order ("1" < "a")
  };
  for (const Case& c : cases) {
    // The separator is passed in, here a dot. With it removed "1.000" counts as 1000 and is above
    // 999; in the same way "10:05" counts as 1005 against 959.
    const int result = CompareCellTexts(c.a, c.b, u".");
    EXPECT_EQ((result > 0) - (result < 0), c.sign)
        << ToQString(c.a).toStdString() << " / " << ToQString(c.b).toStdString();
  }
  double bytes = 0;
  // The unit has to match as a whole: "Byte" is known, "bytes" is not, and such a text falls back
  // to the natural order.
  EXPECT_FALSE(ParseSizeText(u"12 bytes", &bytes));
  ASSERT_TRUE(ParseSizeText(u"5 kB", &bytes));
  EXPECT_EQ(bytes, 5120.0);
}

TEST_F(ListViewTest, HeaderClickSortsBySizeAndTurnsTheOrderRound) {
  Build(kListOwnEditors | kListSortOnClick | kListSortArrows);
  list_->DeleteAllItems();
  list_->InsertItem(u"a", kNoImage, 1, 0);
  // As plain text "2 kB" would sort before "900 Byte". By size it is 2048 against 900, so the rows
  // must change places and the result shows which comparison was used.
  list_->SetItemText(u"2 kB", 1, 0);
  list_->InsertItem(u"b", kNoImage, 2, 1);
  list_->SetItemText(u"900 Byte", 1, 1);
  list_->SelectItem(0, true);

  QHeaderView* header = tree_->header();
  // The middle of the column's header, away from the edges where a press would start resizing it.
  const QPoint section(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section);
  EXPECT_EQ(list_->sort_column(), 1);
  EXPECT_TRUE(list_->sort_ascending());
  EXPECT_EQ(Text(0, 1), u"900 Byte");
  EXPECT_EQ(header->sortIndicatorSection(), 1);
  // The selection follows its row.
  int row = -1;
  list_->GetSelectedItem(&row, nullptr, nullptr);
  EXPECT_EQ(row, 1);

  // Sorting again by the column that is already sorted turns the direction round, just as a second
  // header click would.
  list_->SortByColumn(1);
  EXPECT_FALSE(list_->sort_ascending());
  EXPECT_EQ(Text(0, 1), u"2 kB");
}

// The sorted column is drawn a shade darker unless the owner asked for no highlight.
TEST(ReportListSortShading, SortedColumnIsShadedUnlessNoHighlight) {
  for (const bool no_highlight : {false, true}) {
    SCOPED_TRACE(no_highlight);
    QTreeView tree;
    tree.resize(400, 200);
    ListView list;
    ASSERT_EQ(list.Attach(&tree, kListSortOnClick | (no_highlight ? kListNoSortHighlight : 0u)), 1);
    list.InsertColumn(u"A", 0, 100, kColumnLeft);
    list.InsertColumn(u"B", 1, 100, kColumnLeft);
    list.InsertItem(u"x", kNoImage, 1, 0);
    list.InsertItem(u"y", kNoImage, 2, 1);
    tree.show();
    list.SortByColumn(1);
    tree.viewport()->repaint();
    const QImage image = tree.viewport()->grab().toImage();
    // Cell rectangles are in logical pixels and the grabbed image is in device pixels, so
    // positions are multiplied by this ratio before a pixel is read.
    const qreal ratio = image.devicePixelRatio();
    QRect sorted, other;
    list.GetSubItemRect(0, 1, &sorted);
    list.GetSubItemRect(0, 0, &other);
    const auto pixel = [&](QPoint p) {
      return image.pixelColor(static_cast<int>(p.x() * ratio), static_cast<int>(p.y() * ratio));
    };
    // Near the top right corner of a left-aligned cell 100 pixels wide, a single letter cannot
    // reach the sampled point. Both points lie in the same row, so the column is the one thing
    // that differs.
    const QPoint inside(sorted.right() - 3, sorted.top() + 2);
    const QPoint inside_other(other.right() - 3, other.top() + 2);
    if (no_highlight) {
      EXPECT_EQ(pixel(inside), pixel(inside_other));
    } else {
      EXPECT_LT(pixel(inside).lightness(), pixel(inside_other).lightness());
    }
  }
}

// A list whose control is made sorted descending starts with its first column that way.
TEST(ReportListSortShading, ADescendingListStartsSortedDescending) {
  QTreeView tree;
  // Set before Attach, because the list takes the starting direction from the view while
  // attaching; no sort is requested afterwards.
  tree.setProperty("quillmar_sorted_descending", true);
  ListView list;
  ASSERT_EQ(list.Attach(&tree, kListSortOnClick | kListSortArrows), 1);
  EXPECT_EQ(list.sort_column(), 0);
  EXPECT_FALSE(list.sort_ascending());
  EXPECT_EQ(tree.header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

// Shows the two ways an owner can step in. For column 1 it changes the background and lets the
// list draw the rest; for column 6 it paints the cell itself and tells the list to leave it alone.
int PaintCells(CustomDrawRequest* request, void*) {
  if (request->column == 1) {
    request->background = QColor(0, 0, 255);
    return kCustomDrawDefault;
  }
  if (request->column == 6) {
    request->painter->fillRect(request->rect, QColor(255, 0, 0));
    return kCustomDrawSkipDefault;
  }
  return kCustomDrawDefault;
}

TEST_F(ListViewTest, OwnerColoursAndPaintsChosenCells) {
  list_->SetCallbacks({.custom_draw = &PaintCells});
  tree_->viewport()->repaint();
  const QImage image = tree_->viewport()->grab().toImage();
  QRect background_cell;
  QRect painted_cell;
  list_->GetSubItemRect(1, 1, &background_cell);
  list_->GetSubItemRect(1, 6, &painted_cell);
  const qreal ratio = image.devicePixelRatio();
  auto pixel = [&](QPoint p) {
    return image.pixelColor(static_cast<int>(p.x() * ratio), static_cast<int>(p.y() * ratio));
  };
  // The text in column 1 is right-aligned, so a point two pixels in from the top left corner shows
  // plain background.
  EXPECT_EQ(pixel(background_cell.topLeft() + QPoint(2, 2)), QColor(0, 0, 255));
  // Column 6 is centred, so the list's own text would be drawn about here. Solid red shows that
  // the default drawing was skipped.
  EXPECT_EQ(pixel(painted_cell.center()), QColor(255, 0, 0));
}

struct ComboOwner {
  int combo_end_calls = 0;
  bool had_combo = false;
  QString chosen;
};

// Runs when the editor opens and decides its content. Index 0 is chosen here, so the combo box
// starts with "off" and not with the cell's own text.
void FillCombo(ListView*, int, int, std::uint32_t, QComboBox* combo, void*) {
  combo->addItems({QStringLiteral("off"), QStringLiteral("on"), QStringLiteral("auto")});
  combo->setCurrentIndex(0);
}

// The combo box is null when the edit was cancelled, so it is tested before its text is read.
// Returning 1 accepts the choice, which the list then writes into the cell.
int ComboEnd(ListView*, int, int, std::uint32_t, QComboBox* combo, void* user) {
  auto* owner = static_cast<ComboOwner*>(user);
  ++owner->combo_end_calls;
  owner->had_combo = combo != nullptr;
  if (combo) owner->chosen = combo->currentText();
  return 1;
}

int ComboAnswer(ListView*, int, int column, std::uint32_t, const WideString*, void*) {
  return column == 2 ? kEditWithDropDownList : (column == 3 ? kEditWithDropDown : kEditRefused);
}

TEST_F(ListViewTest, ComboEditorsAreFilledByTheOwnerAndCommitTheirChoice) {
  ComboOwner combo_owner;
  list_->SetEditCallbacks(
      {.begin_edit = &ComboAnswer, .combo_fill = &FillCombo, .combo_end = &ComboEnd, .user = &combo_owner});
  ASSERT_EQ(list_->BeginEdit(1, 2), 1);
  QComboBox* combo = list_->combo_editor();
  ASSERT_NE(combo, nullptr);
  EXPECT_FALSE(combo->isEditable());
  EXPECT_TRUE(list_->flags() & kListComboListEditor);
  // Centred on the cell with its own height and the cell's width.
  QRect cell;
  list_->GetSubItemRect(1, 2, &cell);
  EXPECT_EQ(combo->width(), cell.width() - 2);
  // The offset turns negative when the combo box is taller than the row. With a row of 20 at top
  // 40 and a combo box of 24 the result is 40 + (20 - 24 + 2) / 2 = 39, so it overlaps the row
  // above.
  EXPECT_EQ(combo->y(), cell.top() + (cell.height() - combo->height() + 2) / 2);
  combo->setCurrentIndex(1);
  QTest::keyClick(combo, Qt::Key_Return);
  EXPECT_EQ(list_->IsEditing(), 0);
  EXPECT_EQ(combo_owner.chosen, QStringLiteral("on"));
  EXPECT_EQ(Text(1, 2), u"on");

  ASSERT_EQ(list_->BeginEdit(1, 3), 1);
  combo = list_->combo_editor();
  ASSERT_NE(combo, nullptr);
  ASSERT_TRUE(combo->isEditable());
  EXPECT_EQ(combo->currentText(), QStringLiteral("off"));
  // In an editable combo box the keys go to its inner line edit, so Escape is sent there and the
  // list has to catch it at that level.
  QTest::keyClick(combo->lineEdit(), Qt::Key_Escape);
  EXPECT_EQ(list_->IsEditing(), 0);
  // The first edit left this true, so false proves that the end callback ran again and was given
  // no combo box.
  EXPECT_FALSE(combo_owner.had_combo);
  EXPECT_EQ(Text(1, 3), u"1.3");
}

int EditBoxInColumn3(ListView*, int, int column, std::uint32_t, const WideString*, void*) {
  return column == 3 ? kEditWithEditBox : kEditWithDropDown;
}

// Takes the flags while the end callback is still running, a moment the test could not observe
// from outside.
int RecordFlagsAtEnd(ListView* list, int, int, std::uint32_t, const WideString*, void* user) {
  static_cast<std::vector<unsigned>*>(user)->push_back(list->flags());
  return 1;
}

int EditColumn3OnSelect(ListView*, int, void*) {
  return 3;
}

TEST_F(ListViewTest, RunningEditStateShowsInTheFlags) {
  std::vector<unsigned> at_end;
  list_->SetEditCallbacks({.begin_edit = &EditBoxInColumn3,
                           .end_edit = &RecordFlagsAtEnd,
                           .select_to_edit = &EditColumn3OnSelect,
                           .user = &at_end});
  // A selection landing on a row opens the editor there, leaving the focus with the list.
  list_->SelectItem(4, true);
  // The editor opens some time after the selection and not inside SelectItem, so the state is
  // polled for up to a second.
  QTRY_COMPARE_WITH_TIMEOUT(list_->IsEditing(), 1, 1000);
  EXPECT_EQ(list_->edit_column(), 3);
  EXPECT_TRUE(list_->flags() & kListEditFromSelect);
  EXPECT_FALSE(EditBox()->hasFocus());
  list_->EndEdit(true);
  ASSERT_EQ(at_end.size(), 1u);
  // The flag is set while the owner's end callback runs and is gone again once EndEdit has
  // returned.
  EXPECT_TRUE(at_end[0] & kListEndingEdit);
  EXPECT_FALSE(list_->flags() & (kListEditFromSelect | kListEndingEdit));

  list_->SetEditCallbacks({.begin_edit = &EditBoxInColumn3, .end_edit = &RecordFlagsAtEnd, .user = &at_end});
  // Column 5 gets an editable combo box, so the flag for the list-only kind must stay clear. No
  // combo_end is given this time, and the end is reported through end_edit.
  ASSERT_EQ(list_->BeginEdit(4, 5), 1);
  EXPECT_EQ(list_->flags() & (kListComboEditor | kListComboListEditor), kListComboEditor);
  list_->EndEdit(false);
  ASSERT_EQ(at_end.size(), 2u);
  // The combo flags go as the edit starts to end: the end callback no longer sees them.
  EXPECT_FALSE(at_end[1] & (kListComboEditor | kListComboListEditor));
  EXPECT_EQ(list_->flags(), kListOwnEditors | kListColumnMenu);
}

TEST_F(ListViewTest, SecondAttachOfTheSameViewFails) {
  ListView other;
  // A tree view can serve one list at a time; once the first has detached, the same call succeeds.
  EXPECT_EQ(other.Attach(tree_, 0), 0);
  list_->Detach();
  EXPECT_EQ(other.Attach(tree_, 0), 1);
}

// Without editors of its own the list edits a row's label in the view's editor, and the
// owner's callbacks decide as the control's notifications let them.
class ListViewLabelEditTest : public ListViewTest {
 public:
  void SetUp() override {
    Build(kListColumnMenu);
    owner_.editable = {0};
  }
  // The editor here belongs to the view and not to the list, so it is looked up through the view.
  // The result is null while the row's label is not being edited.
  QLineEdit* LabelEditor(int row) const {
    return qobject_cast<QLineEdit*>(tree_->indexWidget(list_->model()->index(row, 0)));
  }
};

TEST_F(ListViewLabelEditTest, OwnerDecidesOnStartAndOnTheNewText) {
  struct Case {
    const char* name;
    std::vector<int> editable;
    int accept;
    Qt::Key end_key;  // Qt::Key_unknown: the list ends the edit itself by a wheel turn
    int expected_begin;
    std::optional<std::u16string> expected_end_text;
    std::u16string expected_label;
  };
  const Case cases[] = {
      {"enter commits", {0}, 1, Qt::Key_Return, 1, u"Pump", u"Pump"},
      {"refused text stays out", {0}, 0, Qt::Key_Return, 1, u"Pump", u"Row 2"},
      {"escape cancels", {0}, 1, Qt::Key_Escape, 1, std::nullopt, u"Row 2"},
      {"scrolling cancels", {0}, 1, Qt::Key_unknown, 1, std::nullopt, u"Row 2"},
      {"owner refuses the start", {}, 1, Qt::Key_Return, 0, std::nullopt, u"Row 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case leaves "Pump" in the label, so each case puts the starting text back.
    list_->SetItemText(u"Row 2", 0, 2);
    owner_.ends.clear();
    owner_.editable = c.editable;
    owner_.accept = c.accept;
    // Whatever column is asked for, the label is the first column's text.
    ASSERT_EQ(list_->BeginEdit(2, 5), c.expected_begin);
    // A refused start must leave no trace: no editor in the view and no end callback, since
    // nothing was begun.
    if (c.expected_begin == 0) {
      EXPECT_EQ(list_->IsEditing(), 0);
      EXPECT_EQ(LabelEditor(2), nullptr);
      EXPECT_TRUE(owner_.ends.empty());
      continue;
    }
    QLineEdit* editor = LabelEditor(2);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Row 2"));
    EXPECT_EQ(list_->IsEditing(), 1);
    EXPECT_EQ(list_->edit_row(), 2);
    EXPECT_EQ(list_->edit_column(), 0);
    editor->selectAll();
    QTest::keyClicks(editor, "Pump");
    if (c.end_key == Qt::Key_unknown) {
      QWheelEvent wheel(QPointF(10, 10), tree_->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                        QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(tree_->viewport(), &wheel);
    } else {
      QTest::keyClick(editor, c.end_key);
    }
    // The view may commit and close its editor from a queued call, so pending events are run
    // before the outcome is checked.
    QApplication::processEvents();
    EXPECT_EQ(list_->IsEditing(), 0);
    ASSERT_EQ(owner_.ends.size(), 1u);
    EXPECT_EQ(owner_.ends[0].row, 2);
    EXPECT_EQ(owner_.ends[0].column, 0);
    EXPECT_EQ(owner_.ends[0].item_data, 102u);
    EXPECT_EQ(owner_.ends[0].text, c.expected_end_text);
    EXPECT_EQ(Text(2, 0), c.expected_label);
  }
}

// The defaulted comparison lets a whole list of calls be checked in one step, including their
// order and number.
struct CheckCall {
  int row;
  std::uint32_t item_data;
  int checked;
  bool operator==(const CheckCall&) const = default;
};

void Checked(int row, std::uint32_t item_data, int checked, void* user) {
  static_cast<std::vector<CheckCall>*>(user)->push_back({row, item_data, checked});
}

TEST_F(ListViewTest, CheckBoxChangesReachTheCheckCallback) {
  std::vector<CheckCall> calls;
  list_->SetCallbacks({.check = &Checked, .user = &calls});
  // The first argument picks the style bits to change and the second gives their new values, so
  // the later call with 0 takes the check boxes away again.
  list_->SetExtendedStyle(kListExCheckBoxes, kListExCheckBoxes);
  EXPECT_EQ(list_->model()->index(3, 0).data(Qt::CheckStateRole), QVariant(Qt::Unchecked));

  EXPECT_EQ(list_->SetCheckState(3, true), 1);
  EXPECT_EQ(list_->SetCheckState(3, true), 1);  // no change, no call
  EXPECT_EQ(list_->GetCheckState(3), 1);
  EXPECT_EQ(list_->SetCheckState(3, false), 1);
  // The user ticks a row's box with the space bar.
  list_->SelectItem(5, true);
  // The space bar acts on the current row, which need not be the selected one, so both are set to
  // row 5.
  tree_->setCurrentIndex(list_->model()->index(5, 0));
  QTest::keyClick(tree_, Qt::Key_Space);
  // A new row starts unchecked without a call.
  const int added = list_->InsertItem(u"New", kNoImage, 999, 100);
  // Row 100 is far past the end of the 30 rows, so the new row is addressed by the index
  // InsertItem returned.
  EXPECT_EQ(list_->GetCheckState(added), 0);

  // The repeated tick of row 3 and the new row are missing here on purpose: calls are made for
  // changes of state. Item data is again the row plus 100.
  const std::vector<CheckCall> expected = {{3, 103, 1}, {3, 103, 0}, {5, 105, 1}};
  EXPECT_EQ(calls, expected);

  // Without the style the rows have no boxes and nothing can be checked.
  list_->SetExtendedStyle(kListExCheckBoxes, 0);
  EXPECT_FALSE(list_->model()->index(5, 0).data(Qt::CheckStateRole).isValid());
  EXPECT_EQ(list_->SetCheckState(5, true), 0);
}

TEST_F(ListViewTest, ViewIsTheDetailsViewWhileAttached) {
  EXPECT_EQ(list_->GetView(), kListViewDetails);
  list_->Detach();
  EXPECT_EQ(list_->GetView(), -1);
}

// Whether `icon` appears in `image` at its own size: every fully opaque pixel of it matches.
bool ShowsIcon(const QImage& image, const QImage& icon) {
  // Translucent pixels are blended with the header's background and would not match the icon, so
  // just the fully opaque ones are collected.
  std::vector<QPoint> opaque;
  for (int y = 0; y < icon.height(); ++y) {
    for (int x = 0; x < icon.width(); ++x) {
      if (qAlpha(icon.pixel(x, y)) == 255) opaque.emplace_back(x, y);
    }
  }
  // all_of is true for an empty range, so an icon without opaque pixels would otherwise be found
  // at the first position.
  if (opaque.empty()) return false;
  // Tries each position where the icon fits completely. An icon larger than the image leaves the
  // loop without a pass, and the answer is false.
  for (int top = 0; top + icon.height() <= image.height(); ++top) {
    for (int left = 0; left + icon.width() <= image.width(); ++left) {
      const bool match = std::all_of(opaque.begin(), opaque.end(), [&](const QPoint& p) {
        // The mask drops the alpha byte, which says nothing about the visible colour.
        return (image.pixel(left + p.x(), top + p.y()) & 0xFFFFFF) == (icon.pixel(p) & 0xFFFFFF);
      });
      if (match) return true;
    }
  }
  return false;
}

TEST(ListViewHeaderIcons, OwnersIconsShowTheSortDirection) {
  constexpr int kIconA = 115;  // descending
  constexpr int kIconB = 132;  // ascending
  QTreeView tree;
  tree.resize(400, 150);
  ListView list;
  ASSERT_EQ(list.Attach(&tree, kListSortOnClick | kListSortArrows, kIconA, kIconB), 1);
  for (int c = 0; c < 3; ++c) list.InsertColumn(u"Column", c, 120, kColumnLeft);
  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  // The comparison does not scale, so the icon is rendered at the size in which the header is
  // expected to draw it.
  const QImage a =
      IconResources::Render(kIconA, QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage b =
      IconResources::Render(kIconB, QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);

  // The first sort of a column is ascending, which calls for the second icon given to Attach;
  // sorting it again turns it descending and calls for the first.
  list.SortByColumn(1);
  QImage header = tree.header()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_TRUE(ShowsIcon(header, b));
  EXPECT_FALSE(ShowsIcon(header, a));

  list.SortByColumn(1);
  header = tree.header()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_TRUE(ShowsIcon(header, a));
  EXPECT_FALSE(ShowsIcon(header, b));

  // Detached, the header has the application's style and arrows again.
  list.Detach();
  EXPECT_EQ(tree.header()->style(), QApplication::style());
}

}  // namespace
}  // namespace quillmar::ui

namespace quillmar::ui {
namespace {

// An owner that keeps the texts of its rows itself and counts what the list asks for.
struct TextOwner {
  // Written into each text, so a text tells whether the list asked before or after the test raised
  // this number.
  int generation = 0;
  int image = kNoImage;
  // Indexed by item data, which equals the row number in these tests. It counts requests for texts
  // and images alike.
  std::vector<int> asks;  // per item data
};

// Either pointer may be null when the list wants just the other part. For generation 0, item data
// 5000 and column 2 the text is "g0 5000.2"; even item data gets the image and odd gets none.
void GiveCell(int, int column, std::uint32_t item_data, WideString* text, int* image, void* user) {
  auto* owner = static_cast<TextOwner*>(user);
  if (item_data < owner->asks.size()) ++owner->asks[item_data];
  if (text)
    *text = FromQString(QStringLiteral("g%1 %2.%3").arg(owner->generation).arg(item_data).arg(column));
  if (image) *image = item_data % 2 == 0 ? owner->image : kNoImage;
}

class OwnerRowsTest : public ListViewTest {
 public:
  static constexpr int kRows = 10000;

  void SetUp() override {
    ListViewTest::SetUp();
    list_->DeleteAllItems();
    text_owner_.image = list_->AddIcon(115);
    // Sized before the rows go in: GiveCell skips item data outside the vector, so earlier
    // requests would not be counted.
    text_owner_.asks.assign(kRows, 0);
    list_->SetCallbacks({.display_info = &GiveCell, .user = &text_owner_});
    list_->SetEditCallbacks({.begin_edit = &BeginEdit, .end_edit = &EndEdit, .user = &owner_});
    std::vector<std::uint32_t> item_data(kRows);
    for (int i = 0; i < kRows; ++i) item_data[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i);
    // The spy checks that ten thousand rows are announced to the view with one signal and not one
    // by one.
    QSignalSpy inserted(list_->model(), &QAbstractItemModel::rowsInserted);
    ASSERT_EQ(list_->InsertOwnerItems(item_data, 0), 0);
    EXPECT_EQ(inserted.count(), 1);
    // Painting here, before the test body, makes the list ask for the visible rows, so the counts
    // are already filled when a test starts.
    tree_->viewport()->repaint();
  }

  int RowsAsked() const {
    return static_cast<int>(
        std::count_if(text_owner_.asks.begin(), text_owner_.asks.end(), [](int n) { return n > 0; }));
  }

  TextOwner text_owner_;
};

TEST_F(OwnerRowsTest, OnlyTheRowsDrawnOrReadAreAsked) {
  ASSERT_EQ(list_->GetItemCount(), kRows);
  EXPECT_GT(text_owner_.asks[0], 0);
  EXPECT_LT(RowsAsked(), 40);  // the rows on screen, not ten thousand

  EXPECT_EQ(Text(5000, 2), u"g0 5000.2");
  // Row 5000 has even item data and row 5001 odd, so one has the image and the other none.
  EXPECT_EQ(list_->model()->Image(5000), text_owner_.image);
  EXPECT_EQ(list_->model()->Image(5001), kNoImage);
  EXPECT_FALSE(list_->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_GT(text_owner_.asks[5000], 0);
  // Neither drawn nor read by the test, this row must not have been asked for at all.
  EXPECT_EQ(text_owner_.asks[4000], 0);
}

TEST_F(OwnerRowsTest, RedrawAnnouncesTheShownRowsOnceAndEndsTheirEdit) {
  list_->SetItemText(u"typed", 2, 1);
  list_->SetItemText(u"typed far down", 2, 9000);
  // The owner's texts change here without any notice to the list, as they would in a program with
  // live data.
  ++text_owner_.generation;
  EXPECT_EQ(Text(1, 2), u"typed");   // a set text stays until the row is redrawn
  EXPECT_EQ(Text(1, 3), u"g1 1.3");  // the others are the owner's, asked each time

  ASSERT_EQ(list_->BeginEdit(1, 3), 1);
  // Made after the edit has begun, so the signals counted come from RedrawItems.
  QSignalSpy changed(list_->model(), &QAbstractItemModel::dataChanged);
  list_->RedrawItems(0, kRows - 1);
  EXPECT_EQ(list_->IsEditing(), 0);
  ASSERT_EQ(owner_.ends.size(), 1u);
  EXPECT_FALSE(owner_.ends[0].text.has_value());
  ASSERT_EQ(changed.count(), 1);
  const auto top_left = changed[0][0].value<QModelIndex>();
  const auto bottom_right = changed[0][1].value<QModelIndex>();
  EXPECT_EQ(top_left.row(), 0);
  EXPECT_EQ(top_left.column(), 0);
  EXPECT_EQ(bottom_right.column(), kColumns - 1);
  EXPECT_GT(bottom_right.row(), 0);
  EXPECT_LT(bottom_right.row(), 40);  // the view reads the others when they scroll in
  EXPECT_EQ(Text(1, 2), u"g1 1.2");
  // Row 9000 is off screen and was not announced, yet the text set on it is dropped as well, so
  // reading it goes back to the owner.
  EXPECT_EQ(Text(9000, 2), u"g1 9000.2");

  // A range wholly off screen is announced to no one.
  list_->RedrawItems(9000, 9999);
  EXPECT_EQ(changed.count(), 1);
  // Scrolled there, the view shows what the owner gives now.
  tree_->scrollTo(list_->model()->index(9000, 0));
  // Cleared after scrolling, so a count for row 9000 can only come from the repaint that follows.
  text_owner_.asks.assign(kRows, 0);
  tree_->viewport()->repaint();
  EXPECT_GT(text_owner_.asks[9000], 0);
}

}  // namespace
}  // namespace quillmar::ui
