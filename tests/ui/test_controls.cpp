// Toolkit controls on real widgets: anchors, the hyperlink, icon lists and combo boxes, toolbar and strip.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "tests/common/url_sink.h"
#include "ui/dialog_units.h"
#include "ui/hyperlink_control.h"
#include "ui/icon_combo_box.h"
#include "ui/icon_image_list.h"
#include "ui/icon_resources.h"
#include "ui/layout_anchor.h"
#include "ui/rebar.h"
#include "ui/size_grip.h"
#include "ui/toolbar.h"

namespace quillmar::ui {
namespace {

// Attach takes the 400 x 300 parent as the starting size, and OnSize is handed the new size
// directly, so the parent is never really resized. The growth each flag works with is 500 - 400 =
// 100 across and 350 - 300 = 50 down.
TEST(LayoutAnchorTest, MovesAndStretchesByExactlyTheSizeChange) {
  QWidget parent;
  parent.resize(400, 300);
  // The half flags take half the growth: 40 + 50 = 90 and 30 + 25 = 55 for the position, 100 + 50
  // = 150 and 50 + 25 = 75 for the size. The proportional flags scale the position by the parent's
  // ratio, 40 * 500 / 400 = 50 and 30 * 350 / 300 = 35, and leave the size alone.
  struct Case {
    unsigned flags;
    QRect expected;  // control starts at (40, 30, 100, 50); parent grows by 100 x 50
  } cases[] = {
      {kAnchorStretchWidth | kAnchorStretchHeight, QRect(40, 30, 200, 100)},
      {kAnchorStretchWidth, QRect(40, 30, 200, 50)},
      {kAnchorMoveRight | kAnchorMoveDown, QRect(140, 80, 100, 50)},
      {kAnchorMoveHalfRight | kAnchorMoveHalfDown | kAnchorHalfWidth | kAnchorHalfHeight, QRect(90, 55, 150, 75)},
      {kAnchorLeftProportional | kAnchorTopProportional, QRect(50, 35, 100, 50)},
      {0, QRect(40, 30, 100, 50)},
  };
  for (const Case& c : cases) {
    // A new control and anchor for each case keep one case's moved geometry out of the next. The
    // anchor is declared after the control, so it is destroyed first, while the control still
    // exists.
    QWidget control(&parent);
    control.setGeometry(40, 30, 100, 50);
    LayoutAnchor anchor;
    ASSERT_EQ(1, anchor.Attach(&control, c.flags));
    anchor.OnSize(500, 350);
    EXPECT_EQ(c.expected, control.geometry()) << "flags 0x" << std::hex << c.flags;
  }
}

using testing::UrlSink;

class HyperlinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt keeps URL handlers per scheme for the whole process. From here until TearDown an https
    // address opened through QDesktopServices goes to the sink's Open and starts no browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "Open");
    label.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // 300 pixels leave empty space on both sides of the short centred text, which the tests need
    // for points beside it.
    label.resize(300, 24);
    label.show();
    ASSERT_EQ(1, link.Attach(&label, QStringLiteral("Brevanta"), QStringLiteral("https://example.invalid/"), 105,
                             kLinkParentFont));
  }
  // Runs before the fixture's members are destroyed, so Qt drops its pointer to the sink while the
  // sink is still alive.
  void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
  QPoint TextCentre() const { return QPoint(label.width() / 2, label.height() / 2); }

  // Members are destroyed in reverse order: the link goes first, then the label it is attached to,
  // then the sink.
  UrlSink sink;
  QLabel label;
  HyperlinkControl link;
};

TEST_F(HyperlinkTest, OpensOnceOnReleaseOverTheText) {
  QTest::mousePress(&label, Qt::LeftButton, {}, TextCentre());
  // The press must leave the sink empty, so the single entry found later can come from the release
  // alone.
  EXPECT_TRUE(sink.opened.isEmpty()) << "opened on press";
  QTest::mouseRelease(&label, Qt::LeftButton, {}, TextCentre());
  ASSERT_EQ(1, sink.opened.size());
  EXPECT_EQ(QUrl(QStringLiteral("https://example.invalid/")), sink.opened.front());
}

// Two gestures must both fail: a press on the text that is released beside it, and a whole click
// beside it. The sink is checked after both, so an opening by either one shows up.
TEST_F(HyperlinkTest, ReleaseOffTheTextOrAClickBesideItOpensNothing) {
  QPoint beside(label.width() - 3, label.height() / 2);  // empty area right of the centred text
  QTest::mousePress(&label, Qt::LeftButton, {}, TextCentre());
  QTest::mouseRelease(&label, Qt::LeftButton, {}, beside);
  QTest::mouseClick(&label, Qt::LeftButton, {}, beside);
  EXPECT_TRUE(sink.opened.isEmpty());
  EXPECT_FALSE(link.IsOverText(beside));
  QTest::mouseMove(&label, beside);
  EXPECT_NE(Qt::PointingHandCursor, label.cursor().shape());
  QTest::mouseMove(&label, TextCentre());
  EXPECT_EQ(Qt::PointingHandCursor, label.cursor().shape());
}

TEST_F(HyperlinkTest, KeysColoursUnderlineAndText) {
  label.setFocus();
  QTest::keyClick(&label, Qt::Key_Return);
  QTest::keyClick(&label, Qt::Key_Space);
  // One opening per key. This total of 2 is also the baseline for the disabled click further down.
  EXPECT_EQ(2, sink.opened.size());

  // A COLORREF holds red in its lowest byte, so this blue is 0xCC6600 as a number. The comparison
  // fails if the conversion swaps red and blue.
  EXPECT_EQ(QColor(0x00, 0x66, 0xCC), ColourFromColorRef(kLinkNormalColorRef));
  EXPECT_EQ(QColor(0x00, 0x66, 0xCC), link.CurrentTextColour());
  link.SetUnderlineMode(kUnderlineHover);
  // In hover mode the underline follows the pointer, so the pointer first leaves the text and then
  // returns to it.
  QTest::mouseMove(&label, QPoint(label.width() - 3, label.height() / 2));
  EXPECT_FALSE(link.IsUnderlined());
  QTest::mouseMove(&label, TextCentre());
  EXPECT_TRUE(link.IsUnderlined());

  // The label is disabled, not the link, so the link has to notice the change on its own widget
  // and set its flag.
  label.setEnabled(false);
  EXPECT_TRUE(link.flags() & kLinkDisabled);
  QTest::mouseClick(&label, Qt::LeftButton, {}, TextCentre());
  EXPECT_EQ(2, sink.opened.size()) << "a disabled link opened";

  // The control keeps its text; the label's own text stays empty.
  EXPECT_TRUE(label.text().isEmpty());
  std::vector<int> actions;
  // Set while the label is still disabled, so the exact comparison below would also catch an
  // action reported by the enabling itself.
  link.SetCallback([&](int action, const QString&, const QString&) { actions.push_back(action); });
  label.setEnabled(true);
  QTest::mouseClick(&label, Qt::LeftButton, {}, TextCentre());
  EXPECT_EQ((std::vector<int>{kLinkActionPress, kLinkActionRelease}), actions);
}

TEST(IconImageListTest, EveryProgramIconDrawsAndResizeRedrawsFromTheIds) {
  QWidget window;
  IconImageList list;
  ASSERT_EQ(1, list.Create(0, &window, 24, 24));
  // Fifteen ids added in this order, so index 14 belongs to 134, which the checks after the resize
  // rely on.
  for (int id : {101, 106, 107, 108, 109, 115, 117, 122, 123, 124, 129, 131, 132, 133, 134}) {
    EXPECT_GE(list.AddIcon(id), 0) << "icon " << id;
  }
  EXPECT_TRUE(IconResources::Exists(kHandCursorId));
  // An unknown id gives -1 and must not take a slot, or the count below would be 16.
  EXPECT_EQ(-1, list.AddIcon(4711));
  EXPECT_EQ(15, list.Count());
  ASSERT_EQ(1, list.Resize(&window, 36, 36));
  EXPECT_EQ(QSize(36, 36), list.icon_size());
  // A pixmap's size is in device pixels. Dividing by its ratio gives the logical size, for example
  // 72 / 2 = 36 on a screen with ratio 2.
  EXPECT_EQ(QSize(36, 36), list.Pixmap(14).size() / list.Pixmap(14).devicePixelRatio());
  EXPECT_EQ(134, list.ResourceIdOf(14));

  IconImageList small;
  // The small icon flag overrides the requested 99 x 99.
  ASSERT_EQ(1, small.Create(kImageListSmallIcons, &window, 99, 99));
  EXPECT_EQ(QSize(16, 16), small.icon_size());
}

TEST(IconComboBoxTest, ItemsSortFindAndCarryTheirOwners) {
  QWidget parent;
  auto* control = new QComboBox(&parent);
  // Sorting is requested through a dynamic property, set before Attach so that it is already there
  // when the box takes over the control.
  control->setProperty("quillmar_sorted", true);
  IconComboBox box;
  ASSERT_EQ(1, box.Attach(control, 0, 0, 0));
  // Just the addresses of these two matter; they serve as the owners stored with the items.
  int device_a = 0, device_b = 0;
  int index = -1;
  EXPECT_EQ(1, box.AddItem(u"Valve - 127.0.0.2", &device_b, 123, &index));
  EXPECT_EQ(1, box.AddItem(u"pump - 127.0.0.1", &device_a, 123, &index));
  // By character code "V" (0x56) sorts before "p" (0x70), so index 0 for the pump shows that case
  // is ignored.
  EXPECT_EQ(0, index) << "not sorted without regard to case";
  // The same text and owner again make a further item, giving the order pump, pump, Valve.
  EXPECT_EQ(1, box.AddItem(u"pump - 127.0.0.1", &device_a, 123, &index));
  EXPECT_EQ(3, box.Count());
  EXPECT_EQ(3, box.images().Count()) << "each item adds its own image";

  EXPECT_EQ(1, box.FindString(u"PUMP", false, 0, &index));
  EXPECT_EQ(0, index);
  // With true the whole text must match, so a mere beginning finds nothing; case is ignored either
  // way.
  EXPECT_EQ(0, box.FindString(u"pump", true, 0, &index));
  EXPECT_EQ(1, box.FindString(u"valve - 127.0.0.2", true, 0, &index));
  EXPECT_EQ(2, index);
  EXPECT_EQ(1, box.FindByOwner(&device_a, -1, &index));
  EXPECT_EQ(0, index);
  // The start index is itself searched: from 1 the second pump is found at 1, while -1 searches
  // from the top.
  EXPECT_EQ(1, box.FindByOwner(&device_a, 1, &index));
  EXPECT_EQ(1, index);

  box.Select(2);
  void* owner = nullptr;
  WideString text;
  ASSERT_EQ(1, box.GetSelection(&index, &text, &owner));
  EXPECT_EQ(&device_b, owner);
  EXPECT_EQ(u"Valve - 127.0.0.2", text.str());

  // The item height rule: at least 14 dialog units of the parent minus 6 pixels.
  EXPECT_GE(box.item_height(), DialogUnits::Of(&parent).ToPixelsY(14) - 6);
  EXPECT_GE(box.item_height(), 16);
  box.RemoveAll();
  EXPECT_EQ(0, box.Count());
  EXPECT_EQ(0, box.GetSelection(&index, &text, &owner));
}

TEST(ToolbarTest, ButtonsStatesTextsAndTheLinkAtTheRightOfTheStrip) {
  QWidget window;
  window.resize(600, 200);
  Toolbar toolbar;
  ASSERT_EQ(1, toolbar.Create(&window, 0, 24, 24));
  // Icons go in first, at indexes 0 and 1, which the buttons below refer to.
  for (int id : {107, 122}) toolbar.AddIcon(id);
  EXPECT_EQ(QSize(24, 24), toolbar.images().icon_size());
  toolbar.AddButton(0, 5002, 0, u"Options", kButtonPlain);
  toolbar.AddButton(0, 0, 0, nullptr, kButtonSeparator);
  toolbar.AddButton(1, 5001, 0, u"Read Once", kButtonShowText);
  QToolButton* options = toolbar.Button(5002);
  QToolButton* read = toolbar.Button(5001);
  ASSERT_TRUE(options && read);
  EXPECT_EQ(QStringLiteral("Options"), options->toolTip());
  EXPECT_EQ(Qt::ToolButtonIconOnly, options->toolButtonStyle());
  EXPECT_EQ(Qt::ToolButtonTextBesideIcon, read->toolButtonStyle());

  // A new state replaces the old one: without the enabled bit the button is disabled, and the next
  // call must name it again.
  toolbar.SetButtonState(5002, kButtonIndeterminate);
  EXPECT_FALSE(options->isEnabled());
  toolbar.SetButtonState(5002, kButtonEnabled | kButtonPressed);
  EXPECT_TRUE(options->isEnabled());
  EXPECT_TRUE(options->isChecked());
  EXPECT_EQ(1, toolbar.SetButtonInfo(5001, kButtonInfoText, 0, 0, 0, 0, nullptr));
  EXPECT_EQ(QStringLiteral("Read Once"), read->text()) << "a text change without text changed the text";
  toolbar.SetButtonInfo(5001, kButtonInfoText, 0, 0, 0, 0, u"Stop");
  EXPECT_EQ(QStringLiteral("Stop"), read->text());
  EXPECT_GT(toolbar.GetButtonsRight(), 0);
  EXPECT_GT(toolbar.GetMaxHeight(), 0);

  Rebar rebar;
  ASSERT_EQ(1, rebar.Create(&window));
  auto* link = new QLabel(QStringLiteral("www"), &window);
  rebar.InsertBand({toolbar.bar(), toolbar.GetButtonsRight(), toolbar.GetButtonsRight(), toolbar.GetMaxHeight(), 0,
                    kBandChildEdge | kBandNoGripper | kBandUseChevron, 0, QString()});
  rebar.InsertBand({link, 90, 90, 20, 1, kBandFixedSize | kBandChildEdge | kBandNoGripper, 0, QString()});
  window.show();
  rebar.FitToParent();
  EXPECT_EQ(600, rebar.strip()->width());
  EXPECT_EQ(90, link->width());
  // QRect::right() is left + width - 1, hence the + 1. The 90 pixel link therefore starts at 510
  // and ends flush with the 600 pixel strip.
  EXPECT_EQ(600, link->geometry().right() + 1);
  EXPECT_EQ(0, toolbar.bar()->x());
}

TEST(SizeGripTest, HiddenAndNoSizingHitWhenMaximised) {
  QWidget window;
  window.resize(400, 300);
  window.show();
  SizeGrip grip;
  ASSERT_EQ(1, grip.Attach(&window));
  QPoint corner(window.width() - 2, window.height() - 2);
  EXPECT_TRUE(grip.IsShown());
  EXPECT_TRUE(grip.HitTest(corner));
  window.showMaximized();
  // Lets Qt deliver the window state change before the grip looks at the window again.
  QTest::qWait(0);
  grip.Invalidate();
  EXPECT_FALSE(grip.IsShown());
  // The corner is worked out anew because the maximised window has another size.
  EXPECT_FALSE(grip.HitTest(QPoint(window.width() - 2, window.height() - 2)));
}

}  // namespace
}  // namespace quillmar::ui
