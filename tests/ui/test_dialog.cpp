// Dialog objects: the close protocol, minimum size, placement text, item operations,
// subclass records and messages from another thread.
#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <thread>

#include "text/qt_text.h"
#include "ui/dialog.h"
#include "ui/dialog_units.h"
#include "ui/subclass_record.h"
#include "ui/waiting.h"

namespace quillmar::ui {
namespace {

// Ids through which the scripts reach the controls of the template. The two radio ids are
// consecutive because CheckRadio takes a first and a last id and treats what lies between as one
// group.
constexpr int kEditId = 1013;
constexpr int kLabelId = 1024;
constexpr int kFirstRadio = 1001;
constexpr int kSecondRadio = 1002;

// The dialog is resizable so that the minimum size and placement tests can change its size. The
// edit starts with "42", which the item test reads back before writing anything.
DialogTemplate TestTemplate() {
  DialogTemplate t;
  t.title = QStringLiteral("Test");
  t.width = 200;
  t.height = 120;
  t.style = kDialogResizable | kDialogMaximizeBox;
  t.controls = {
      {kLabelId, ControlKind::kStatic, 5, 5, 40, 14, kStyleCenterImage, QStringLiteral("Label")},
      {kEditId, ControlKind::kEdit, 50, 5, 60, 14, kStyleBorder | kStyleTabStop, QStringLiteral("42")},
      {kFirstRadio, ControlKind::kRadioButton, 5, 30, 60, 14, kStyleTabStop, QStringLiteral("A")},
      {kSecondRadio, ControlKind::kRadioButton, 70, 30, 60, 14, kStyleTabStop, QStringLiteral("B")},
      {kIdClose, ControlKind::kPushButton, 5, 60, 50, 14, kStyleTabStop, QStringLiteral("Close")},
  };
  return t;
}

// A dialog that runs a script once it is shown and records what the base calls.
class ScriptedDialog : public Dialog {
 public:
  std::function<void(ScriptedDialog&)> script;
  // Stands for the answer of OnInitDialog: 1 accepts the dialog, 0 refuses it.
  std::function<int()> init = [] { return 1; };
  int can_close_calls = 0;
  // How many closings to refuse before one is let through; CanClose counts it down.
  int refuse_closes = 0;
  std::vector<unsigned> messages;
  bool destroyed = false;

  // Blocks until the dialog has ended, so what a script stores in captured variables can be
  // checked after it returns.
  int Run() { return RunModal(TestTemplate(), 0, nullptr); }

 protected:
  // The script is put on a zero timer so that it runs from the modal loop, after initialisation
  // has returned. The timer is tied to the window, so it is dropped if the window goes first.
  int OnInitDialog() override {
    QTimer::singleShot(0, window(), [this] {
      if (script) script(*this);
    });
    return init();
  }
  // Refused attempts are counted too. With refuse_closes at 2 the first two calls return 0 and the
  // third returns 1, leaving a count of 3.
  int CanClose(int) override {
    ++can_close_calls;
    if (refuse_closes > 0) {
      --refuse_closes;
      return 0;
    }
    return 1;
  }
  MessageLong OnMessage(unsigned message, MessageParam w, MessageLong l) override {
    // Keeping just the application range leaves the window's own messages out, so a test can
    // compare the list exactly.
    if (message >= kMsgApp) messages.push_back(message);
    if (message == kMsgDestroy) destroyed = true;
    return Dialog::OnMessage(message, w, l);
  }
};

TEST(DialogTest, EveryWayOfClosingAsksCanClose) {
  ScriptedDialog dialog;
  // Two refusals for three ways of closing: Escape and the close box are turned down, and the
  // button's command then ends the dialog.
  dialog.refuse_closes = 2;
  dialog.script = [](ScriptedDialog& d) {
    QTest::keyClick(d.window(), Qt::Key_Escape);
    // window() is null once the dialog has ended, so it is tested before use.
    EXPECT_TRUE(d.window() && d.window()->isVisible()) << "refused Escape closed the dialog";
    d.window()->close();  // the close box
    EXPECT_TRUE(d.window() && d.window()->isVisible()) << "refused close box closed the dialog";
    auto* button = qobject_cast<QPushButton*>(d.GetItem(kIdClose));
    ASSERT_NE(nullptr, button);
    button->click();  // the Close command
  };
  EXPECT_EQ(0, dialog.Run());
  EXPECT_EQ(3, dialog.can_close_calls);
  EXPECT_TRUE(dialog.destroyed);
  EXPECT_EQ(nullptr, dialog.window());
}

TEST(DialogTest, CloseReturnsItsResultAndRefusedInitReturnsMinusOne) {
  ScriptedDialog closing;
  closing.script = [](ScriptedDialog& d) { d.Close(42); };
  EXPECT_EQ(42, closing.Run());

  ScriptedDialog refusing;
  refusing.init = [] { return 0; };
  // A refused initialisation ends the run with -1 and still asks CanClose once. No script is set
  // here, so the timer has nothing to run.
  EXPECT_EQ(-1, refusing.Run());
  EXPECT_EQ(1, refusing.can_close_calls);
}

TEST(DialogTest, MinimumSizeInDialogUnitsStopsAResize) {
  ScriptedDialog dialog;
  QSize expected;
  QSize after_resize;
  dialog.script = [&](ScriptedDialog& d) {
    d.SetMinimumSize(150, 100, kUnitDialog);
    // The expected size comes from the same unit conversion, because the pixels depend on the
    // dialog's font.
    expected = DialogUnits::Of(d.window()).MapRect(0, 0, 150, 100).size();
    d.window()->resize(20, 20);
    after_resize = d.window()->size();
    d.Close(0);
  };
  dialog.Run();
  // A width above 150 shows that the units were really converted; with 150 read as pixels the two
  // sizes would differ.
  EXPECT_GT(expected.width(), 150);
  EXPECT_EQ(expected, after_resize);
}

TEST(DialogTest, ItemOperationsByControlId) {
  ScriptedDialog dialog;
  dialog.script = [](ScriptedDialog& d) {
    long long value = 0;
    // The last argument chooses a signed read. The same "-7" below gives -7 with true and fails
    // with false.
    EXPECT_EQ(1, d.GetItemInt(kEditId, &value, true));
    EXPECT_EQ(42, value);
    d.SetItemText(kEditId, u"-7");
    EXPECT_EQ(1, d.GetItemInt(kEditId, &value, true));
    EXPECT_EQ(-7, value);
    EXPECT_EQ(0, d.GetItemInt(kEditId, &value, false)) << "unsigned read took a minus sign";
    d.SetItemText(kEditId, u"12x");
    // Trailing characters refuse the whole text; the read does not stop at 12.
    EXPECT_EQ(0, d.GetItemInt(kEditId, &value, true));

    d.CheckRadio(kFirstRadio, kSecondRadio, kSecondRadio);
    EXPECT_EQ(0, d.IsItemChecked(kFirstRadio));
    EXPECT_EQ(1, d.IsItemChecked(kSecondRadio));
    // Switching back shows that CheckRadio clears the other button in both directions.
    d.CheckRadio(kFirstRadio, kSecondRadio, kFirstRadio);
    EXPECT_EQ(1, d.IsItemChecked(kFirstRadio));
    EXPECT_EQ(0, d.IsItemChecked(kSecondRadio));

    d.EnableItem(kEditId, false);
    EXPECT_FALSE(d.GetItem(kEditId)->isEnabled());
    // No control in the template has this id: GetItem gives null and GetItemText reports 0.
    EXPECT_EQ(nullptr, d.GetItem(4711));
    WideString text;
    EXPECT_EQ(0, d.GetItemText(4711, &text));
    d.Close(0);
  };
  dialog.Run();
}

struct PlacementCase {
  const char16_t* text;
  unsigned flags;
  // Result expected from RestorePlacement. When it is 0 the show field is not looked at.
  int applied;
  int show;  // expected state after restoring
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, RestoresTextsAndKeepsWindowsOnAScreen) {
  const PlacementCase& c = GetParam();
  QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  ScriptedDialog dialog;
  dialog.script = [&](ScriptedDialog& d) {
    // Kept so that a refused text can be shown to leave the window exactly where it was.
    QRect before = d.window()->geometry();
    EXPECT_EQ(c.applied, d.RestorePlacement(c.text, c.flags));
    QDialog* w = d.window();
    if (!c.applied) {
      EXPECT_EQ(before, w->geometry());
    } else if (c.show == kShowMaximized) {
      EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    } else if (c.show == kShowHide) {
      EXPECT_FALSE(w->isVisible());
    } else {
      WindowPlacement stored;
      ASSERT_TRUE(ParsePlacement(c.text, &stored));
      EXPECT_TRUE(w->isVisible());
      // The last two numbers are edges, not a size: "1,30,40,330,240" gives 330 - 30 = 300 by 240
      // - 40 = 200. The size is kept even when the position is not.
      EXPECT_EQ(QSize(stored.width(), stored.height()), w->size());
      // The test asks the real screens whether the stored corner is visible. If it is on none, the
      // window must land 10 pixels inside the primary screen's available area.
      if (QGuiApplication::screenAt(QPoint(stored.left, stored.top))) {
        EXPECT_EQ(QPoint(stored.left, stored.top), w->geometry().topLeft());
        // Round trip: the saved text is the restored one, with the state it got.
        WideString saved;
        EXPECT_EQ(1, d.SavePlacement(&saved, nullptr, 0));
        // A text starting with 0 restored without the hidden flag comes back as a shown window, so
        // the saved text differs from the original in its first number.
        stored.show = c.show;
        EXPECT_EQ(FormatPlacement(stored).str(), saved.str());
      } else {
        EXPECT_EQ(area.topLeft() + QPoint(10, 10), w->geometry().topLeft());
      }
    }
    d.Close(0);
  };
  dialog.Run();
}

// The text starting with 0 is run twice with the same numbers, so the flag alone decides between
// shown and hidden.
INSTANTIATE_TEST_SUITE_P(
    Texts, PlacementTest,
    ::testing::Values(PlacementCase{u"1,30,40,330,240", 0, 1, kShowNormal},
                      PlacementCase{u"1,5000,4000,5300,4200", 0, 1, kShowNormal},   // on no screen
                      PlacementCase{u"1,-4000,-3000,-3700,-2800", 0, 1, kShowNormal},
                      PlacementCase{u"1,30,40,330", 0, 0, kShowNormal},             // four numbers
                      PlacementCase{u"1;30;40;330;240", 0, 0, kShowNormal},
                      PlacementCase{u"3,10,10,300,200", 0, 1, kShowMaximized},
                      PlacementCase{u"0,30,40,330,240", 0, 1, kShowNormal},        // hidden becomes shown
                      PlacementCase{u"0,30,40,330,240", kPlacementAllowHidden, 1, kShowHide}));

TEST(PlacementTextTest, FormatsAndParsesFiveNumbers) {
  EXPECT_EQ(u"1,120,80,1200,700", FormatPlacement({1, 120, 80, 1200, 700}).str());
  WindowPlacement p;
  // Numbers are read as in C, so 0x10 is 16 and 010 is octal 8. Whatever follows the fifth number
  // is ignored.
  ASSERT_TRUE(ParsePlacement(u"3,-10,0x10,010,5 trailing", &p));
  EXPECT_EQ((WindowPlacement{3, -10, 16, 8, 5}), p);
  EXPECT_FALSE(ParsePlacement(u"", &p));
  // The trailing comma promises a fifth number that is not there.
  EXPECT_FALSE(ParsePlacement(u"1,2,3,4,", &p));
}

TEST(DialogTest, ExplicitRectangleIsSavedAsShown) {
  ScriptedDialog dialog;
  WideString text;
  dialog.script = [&](ScriptedDialog& d) {
    // QRect takes a width and height, while the text holds edges: 10 + 300 = 310 and 20 + 200 =
    // 220, not the 309 and 219 that right() and bottom() give.
    QRect rect(10, 20, 300, 200);
    d.SavePlacement(&text, &rect, 0);
    d.Close(0);
  };
  dialog.Run();
  EXPECT_EQ(u"5,10,20,310,220", text.str());
}

// Returning 0 lets the event go on, so records with other tags on the same widget count it as
// well.
int CountingCallback(QWidget*, QEvent* event, void* user) {
  if (event->type() == QEvent::User) ++*static_cast<int*>(user);
  return 0;
}

TEST(SubclassRecordTest, OneRecordPerTagAndTagsCoexist) {
  QLabel label;
  int first_count = 0, second_count = 0, other_count = 0;
  SubclassRecord first(kTagHyperlink), second(kTagHyperlink), other(kTagListView);
  // The name carries the tag in hex, so each tag has its own property on the widget and different
  // tags do not collide.
  EXPECT_EQ(QByteArray("_C_SubClassing_Property_6C696E6B"), SubclassRecord::PropertyName(kTagHyperlink));
  EXPECT_EQ(1, first.Attach(&label, &CountingCallback, &first_count));
  // The tag is taken, so the attach is refused and the first record stays in place, as the zero in
  // second_count confirms.
  EXPECT_EQ(0, second.Attach(&label, &CountingCallback, &second_count));
  EXPECT_EQ(1, other.Attach(&label, &CountingCallback, &other_count));
  EXPECT_EQ(&first, SubclassRecord::Find(&label, kTagHyperlink));

  QEvent event(QEvent::User);
  QCoreApplication::sendEvent(&label, &event);
  EXPECT_EQ(1, first_count);
  EXPECT_EQ(0, second_count);
  EXPECT_EQ(1, other_count);

  EXPECT_EQ(1, first.Detach());
  // A second Detach finds nothing to undo and reports 0. The first one freed the tag, so the
  // record refused earlier can now attach.
  EXPECT_EQ(0, first.Detach());
  EXPECT_EQ(nullptr, SubclassRecord::Find(&label, kTagHyperlink));
  EXPECT_EQ(1, second.Attach(&label, &CountingCallback, &second_count));
}

TEST(DialogTest, WorkerReadsTextsAndPostsWhileTheWindowPumps) {
  ScriptedDialog dialog;
  WideString read_by_worker;
  int read_result = -1;
  dialog.script = [&](ScriptedDialog& d) {
    d.SetItemText(kEditId, u"EngineSpeed");
    EventObject finished;
    finished.Create(true, false);
    std::thread worker([&] {
      read_result = d.GetItemText(kEditId, &read_by_worker);
      d.PostMessage(kMsgApp + 1, 0, 0);
      finished.Signal();
    });
    // PumpWait keeps handling events while the worker calls into the dialog. Joining straight away
    // would block the dialog's thread during those calls.
    EXPECT_EQ(1, PumpWait(&finished, 5000));
    // After the join no other thread touches the captured variables or the event object, so both
    // can be read or destroyed.
    worker.join();
    // The posted message is still queued here; it has to be delivered before Close takes the
    // window away.
    QCoreApplication::processEvents();
    d.Close(0);
  };
  dialog.Run();
  EXPECT_EQ(1, read_result);
  EXPECT_EQ(u"EngineSpeed", read_by_worker.str());
  EXPECT_EQ((std::vector<unsigned>{kMsgApp + 1}), dialog.messages);
  EXPECT_EQ(0, dialog.PostMessage(kMsgApp + 1, 0, 0)) << "posting to a closed dialog succeeded";
}

}  // namespace
}  // namespace quillmar::ui
