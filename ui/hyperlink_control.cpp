// The link's own painting, hover test, cursor and activation, hooked onto a QLabel.
#include "ui/hyperlink_control.h"

#include <QDesktopServices>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QUrl>

#include "ui/control_text.h"
#include "ui/dialog.h"
#include "ui/icon_resources.h"
#include "ui/scale_factor.h"
#include "ui/window_messages.h"

namespace quillmar::ui {

// Draws a QLabel as a link and makes it react like one. Attach takes over the text, picks colours
// and fonts and hooks the label's events, which Hook then passes to HandleEvent until Detach.
// Mouse events go through IsOverText into SetHover, and the hover flag steers colour, underline
// and whether a click reaches Act; keys call Act directly. Painting and hit testing share the
// measured text size, so Measure has to follow a change of text or fonts.
QColor ColourFromColorRef(unsigned colour_ref) {
  return QColor(colour_ref & 0xFF, (colour_ref >> 8) & 0xFF, (colour_ref >> 16) & 0xFF);
}

HyperlinkControl::HyperlinkControl() = default;

HyperlinkControl::~HyperlinkControl() { Detach(); }

// Returns 0 for a null label or while another label is attached; call Detach first to move the
// link. Callback, colours and underline mode are reset here, so SetCallback, SetColours and
// SetUnderlineMode take effect only when called afterwards.
int HyperlinkControl::Attach(QLabel* label, const QString& text, const QString& url, int cursor_id,
                             unsigned flags) {
  if (!label || label_) return 0;
  label_ = label;
  callback_ = nullptr;
  flags_ = flags | kLinkHoverColour;
  if (label->focusPolicy() == Qt::NoFocus) flags_ |= kLinkNoTabStop;
  text_ = text;
  url_ = url;
  cursor_id_ = cursor_id;
  // The control keeps the text itself and answers text requests.
  label->clear();
  if (label->testAttribute(Qt::WA_TranslucentBackground) && !(flags_ & kLinkIgnoreTransparent))
    flags_ |= kLinkTransparent;
  label->setMouseTracking(true);

  const QPalette& palette = label->palette();
  // The lowest byte is red: 0xCC6600 gives red 0x00, green 0x66 and blue 0xCC.
  normal_colour_ = ColourFromColorRef(kLinkNormalColorRef);
  hover_colour_ = palette.color(QPalette::Link);
  disabled_colour_ = palette.color(QPalette::Disabled, QPalette::WindowText);
  // A dark desktop colour scheme gets a lighter blue that stays readable.
  if (palette.color(QPalette::Window).lightness() < 128) normal_colour_ = ColourFromColorRef(kLinkDarkColorRef);
  underline_mode_ = kUnderlineAlways;
  if (!label->isEnabled()) flags_ |= kLinkDisabled;

  // Needs label_, text_ and flags_ set above, since the font is fitted to the displayed text;
  // Measure in turn needs the underlined font built here.
  BuildFonts();
  record_.Attach(label, &HyperlinkControl::Hook, this);
  Measure();
  label->update();
  return 1;
}

void HyperlinkControl::Detach() {
  record_.Detach();
  // label_ is a QPointer, so a label destroyed before the link reads as null and is left alone.
  if (label_) {
    label_->unsetCursor();
    label_->update();
  }
  label_ = nullptr;
}

// The fonts keep the size fitted earlier; only the measured size follows the new text.
void HyperlinkControl::SetLinkText(const QString& text) {
  text_ = text;
  Measure();
  if (label_) label_->update();
}

void HyperlinkControl::SetUnderlineMode(int mode) {
  underline_mode_ = mode;
  if (label_) label_->update();
}

void HyperlinkControl::SetColours(const QColor& normal, const QColor& hover, const QColor& disabled) {
  if (normal.isValid()) normal_colour_ = normal;
  if (hover.isValid()) hover_colour_ = hover;
  if (disabled.isValid()) disabled_colour_ = disabled;
  if (label_) label_->update();
}

// A masked link shows one mask character for each UTF-16 unit, so "abc" becomes three of them.
// Fitting, measuring and painting all go through here and so agree on the length.
QString HyperlinkControl::DisplayText() const {
  if (!(flags_ & kLinkMasked)) return text_;
  QChar mask = normal_font_.family() == QStringLiteral("Verdana") ? QChar(0x2022) : QChar(u'*');
  return QString(text_.size(), mask);
}

void HyperlinkControl::BuildFonts() {
  if (flags_ & kLinkParentFont) {
    QWidget* parent = label_->parentWidget();
    normal_font_ = parent ? parent->font() : label_->font();
  } else {
    QFont font = label_->font();
    const QStringList families = QFontDatabase::families();
    // The first installed face wins; with none of them the label's own family stays.
    for (const char* face : {"Segoe UI", "Verdana", "Arial"}) {
      if (families.contains(QString::fromLatin1(face))) {
        font.setFamily(QString::fromLatin1(face));
        break;
      }
    }
    // Shrink until the text fits the label, but not below 4 pixels.
    int height = (flags_ & kLinkFullHeightFont) ? label_->height()
                                                 : static_cast<int>(QFontMetrics(font).height() * 1.0);
    font.setPixelSize(std::max(height, 4));
    QFont probe = font;
    probe.setUnderline(true);
    // The probe is underlined because that is the font Measure uses. If 16 pixels is the start and
    // 13 the first size that fits, the loop tries 16, 15, 14 and 13 and stops there. At 4 it ends
    // whether or not the text fits.
    while (height > 4) {
      QFontMetrics metrics(probe);
      if (metrics.horizontalAdvance(DisplayText()) <= label_->width() && metrics.height() < label_->height()) break;
      probe.setPixelSize(--height);
    }
    font.setPixelSize(std::max(height, 4));
    normal_font_ = font;
  }
  underlined_font_ = normal_font_;
  underlined_font_.setUnderline(true);
}

void HyperlinkControl::Measure() {
  if (!label_) return;
  QFontMetrics metrics(underlined_font_, label_);
  QString shown = DisplayText();
  // Always taken with the underlined font, so the hit area does not change when hovering switches
  // the underline. Empty text gives 0 by 0, which IsOverText treats specially.
  text_size_ = shown.isEmpty() ? QSize(0, 0) : QSize(metrics.horizontalAdvance(shown), metrics.height());
}

bool HyperlinkControl::IsOverText(const QPoint& point) const {
  if (!label_) return false;
  // Without text there is nothing to aim at, so any point counts, even one outside the label.
  if (text_size_.isEmpty()) return true;
  if (!label_->rect().contains(point)) return false;
  int width = label_->width();
  Qt::Alignment alignment = label_->alignment();
  if (alignment & Qt::AlignHCenter) {
    // Only the horizontal position matters within the label. With a width of 200 and text of 80
    // the margin is 60, and x from 61 to 139 is a hit. Text wider than the label gives a negative
    // margin, so the whole width counts.
    int margin = (width - text_size_.width()) / 2;
    return point.x() > margin && point.x() < width - margin;
  }
  if (alignment & Qt::AlignRight) return point.x() > width - text_size_.width();
  return point.x() < text_size_.width();
}

bool HyperlinkControl::IsUnderlined() const {
  return underline_mode_ == kUnderlineAlways || (underline_mode_ == kUnderlineHover && (flags_ & kLinkHovering));
}

QColor HyperlinkControl::CurrentTextColour() const {
  // Disabled is tested first and so overrides a hover flag.
  if (flags_ & kLinkDisabled) return disabled_colour_;
  if ((flags_ & kLinkHovering) && (flags_ & kLinkHoverColour)) return hover_colour_;
  return normal_colour_;
}

void HyperlinkControl::Paint() {
  QPainter painter(label_);
  painter.setFont(IsUnderlined() ? underlined_font_ : normal_font_);
  if (!(flags_ & kLinkTransparent)) painter.fillRect(label_->rect(), label_->palette().color(label_->backgroundRole()));
  painter.setPen(CurrentTextColour());
  Qt::Alignment alignment = label_->alignment();
  // The end ellipsis takes precedence when both ellipsis flags are set.
  Qt::TextElideMode elide = (flags_ & kLinkEndEllipsis)    ? Qt::ElideRight
                            : (flags_ & kLinkPathEllipsis) ? Qt::ElideMiddle
                                                           : Qt::ElideNone;
  QString shown = DisplayText();
  if (elide != Qt::ElideNone) shown = painter.fontMetrics().elidedText(shown, elide, label_->width());
  painter.drawText(label_->rect(), static_cast<int>(alignment) | Qt::TextSingleLine, shown);
  if (label_->isEnabled() && (flags_ & kLinkFocused) && !(flags_ & kLinkNoTabStop)) {
    QSize size = text_size_;
    // Follows the same alignment as IsOverText: text of 80 centred in 200 puts the frame at x 60.
    int x = (alignment & Qt::AlignHCenter) ? (label_->width() - size.width()) / 2
            : (alignment & Qt::AlignRight) ? label_->width() - size.width()
                                           : 0;
    int y = (alignment & Qt::AlignVCenter) ? (label_->height() - size.height()) / 2 : 0;
    QStyleOptionFocusRect focus;
    focus.initFrom(label_);
    focus.rect = QRect(QPoint(x, y), size);
    label_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, label_);
  }
}

void HyperlinkControl::SetHover(bool hovering) {
  bool was = flags_ & kLinkHovering;
  // Mouse moves arrive in quick succession; leaving early without a change avoids setting the
  // cursor and repainting each time.
  if (hovering == was) return;
  flags_ = hovering ? (flags_ | kLinkHovering) : (flags_ & ~kLinkHovering);
  if (hovering) {
    label_->setCursor(QCursor(Qt::PointingHandCursor));
  } else {
    label_->setCursor(QCursor(Qt::ArrowCursor));
  }
  label_->update();
}

// A callback replaces all default handling and is the only receiver of the press action. Without
// one, release, Enter and Space activate the link, and kLinkNotifyParent sends the command instead
// of opening the URL.
void HyperlinkControl::Act(int action) {
  if (callback_) {
    callback_(action, text_, url_);
    return;
  }
  if (action == kLinkActionPress) return;
  if (flags_ & kLinkNotifyParent) {
    Dialog::SendCommand(label_, Dialog::ControlIdOf(label_), kNotifyClicked);
  } else if (!url_.isEmpty()) {
    // The desktop's URL handler opens it; a failure is not the user's concern here.
    QDesktopServices::openUrl(QUrl(url_));
  }
}

int HyperlinkControl::Hook(QWidget* /*window*/, QEvent* event, void* user) {
  return static_cast<HyperlinkControl*>(user)->HandleEvent(event) ? 1 : 0;
}

// Returns true for events the link deals with itself, and false for the rest, including those that
// merely update its state, such as Leave, focus and font changes.
bool HyperlinkControl::HandleEvent(QEvent* event) {
  if (!label_) return false;
  if (event->type() == ControlTextEvent::EventType()) {
    auto* text_event = static_cast<ControlTextEvent*>(event);
    if (text_event->operation == ControlTextEvent::Operation::kSet) SetLinkText(text_event->text);
    else text_event->text = text_;
    text_event->accept();
    return true;
  }
  switch (event->type()) {
    case QEvent::Paint:
      Paint();
      return true;
    case QEvent::MouseMove: {
      if (flags_ & kLinkDisabled) return false;
      SetHover(IsOverText(static_cast<QMouseEvent*>(event)->position().toPoint()));
      return true;
    }
    case QEvent::Leave:
      SetHover(false);
      return false;
    case QEvent::MouseButtonPress:
    // Qt delivers the second press of a double click as this type, so it has to count as a press
    // too.
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      SetHover(!(flags_ & kLinkDisabled) && IsOverText(mouse->position().toPoint()));
      if (flags_ & kLinkHovering) Act(kLinkActionPress);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      // Hover is worked out anew from the release position, so dragging off the text before
      // letting go cancels the activation.
      SetHover(!(flags_ & kLinkDisabled) && IsOverText(mouse->position().toPoint()));
      if (flags_ & kLinkHovering) Act(kLinkActionRelease);
      return true;
    }
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        Act(kLinkActionEnter);
        return true;
      }
      if (key->key() == Qt::Key_Space) {
        Act(kLinkActionSpace);
        return true;
      }
      return false;
    }
    case QEvent::FocusIn:
      flags_ |= kLinkFocused;
      label_->update();
      return false;
    case QEvent::FocusOut:
      flags_ &= ~kLinkFocused;
      label_->update();
      return false;
    case QEvent::EnabledChange:
      if (label_->isEnabled()) {
        flags_ &= ~kLinkDisabled;
        QPoint cursor = label_->mapFromGlobal(QCursor::pos());
        // Enabling may happen under a resting pointer with no mouse move to follow, so hover is
        // tested here. underMouse is needed as well, because IsOverText accepts any point when the
        // text is empty.
        if (label_->underMouse() && IsOverText(cursor)) SetHover(true);
      } else {
        flags_ |= kLinkDisabled;
        SetHover(false);
      }
      label_->update();
      return false;
    case QEvent::FontChange:
    case QEvent::ScreenChangeInternal:
      // Rebuild before measuring, or the hit area would keep the old font's size.
      BuildFonts();
      Measure();
      return false;
    default:
      return false;
  }
}

}  // namespace quillmar::ui
