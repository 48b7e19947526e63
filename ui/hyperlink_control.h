// Turns a text label into a web link: link colours, underline, hand cursor over the text,
// and opening its URL on a click released over the text or on Enter and Space.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>

#include "ui/subclass_record.h"

namespace quillmar::ui {

inline constexpr unsigned kLinkHoverColour = 0x0001;
inline constexpr unsigned kLinkParentFont = 0x0002;
inline constexpr unsigned kLinkHovering = 0x0004;     // runtime
inline constexpr unsigned kLinkDisabled = 0x0008;     // runtime
inline constexpr unsigned kLinkTransparent = 0x0010;
inline constexpr unsigned kLinkFullHeightFont = 0x0020;
inline constexpr unsigned kLinkFocused = 0x0040;      // runtime
inline constexpr unsigned kLinkNoTabStop = 0x0080;
inline constexpr unsigned kLinkMasked = 0x0100;
inline constexpr unsigned kLinkThemedBackground = 0x0400;
inline constexpr unsigned kLinkNotifyParent = 0x0800;  // the parent dialog gets a command instead
inline constexpr unsigned kLinkEndEllipsis = 0x1000;
inline constexpr unsigned kLinkPathEllipsis = 0x2000;
inline constexpr unsigned kLinkIgnoreTransparent = 0x4000;

inline constexpr int kLinkActionPress = 1;
inline constexpr int kLinkActionEnter = 2;
inline constexpr int kLinkActionSpace = 3;
inline constexpr int kLinkActionRelease = 4;

inline constexpr int kUnderlineNever = 0;
inline constexpr int kUnderlineHover = 1;
inline constexpr int kUnderlineAlways = 2;

// Colours given as 0x00BBGGRR numbers.
QColor ColourFromColorRef(unsigned colour_ref);
inline constexpr unsigned kLinkNormalColorRef = 0xCC6600;
inline constexpr unsigned kLinkDarkColorRef = 0xFF8D1D;

class HyperlinkControl {
 public:
  using Callback = std::function<void(int action, const QString& text, const QString& url)>;

  HyperlinkControl();
  ~HyperlinkControl();
  HyperlinkControl(const HyperlinkControl&) = delete;
  HyperlinkControl& operator=(const HyperlinkControl&) = delete;

  int Attach(QLabel* label, const QString& text, const QString& url, int cursor_id, unsigned flags);
  void Detach();
  void SetLinkText(const QString& text);
  QSize GetTextSize() const { return text_size_; }
  // Receives every action instead of the default handling.
  void SetCallback(Callback callback) { callback_ = std::move(callback); }
  void SetUnderlineMode(int mode);
  void SetColours(const QColor& normal, const QColor& hover, const QColor& disabled);

  unsigned flags() const { return flags_; }
  QColor CurrentTextColour() const;
  bool IsUnderlined() const;
  // Whether a point (label coordinates) counts as over the text.
  bool IsOverText(const QPoint& point) const;

 private:
  static int Hook(QWidget* window, QEvent* event, void* user);
  bool HandleEvent(QEvent* event);
  void BuildFonts();
  void Measure();
  void Paint();
  void SetHover(bool hovering);
  void Act(int action);
  QString DisplayText() const;

  SubclassRecord record_{kTagHyperlink};
  QPointer<QLabel> label_;
  QString text_;
  QString url_;
  QFont underlined_font_;
  QFont normal_font_;
  unsigned flags_ = 0;
  QColor normal_colour_, hover_colour_, disabled_colour_;
  int cursor_id_ = 0;
  int underline_mode_ = kUnderlineAlways;
  QSize text_size_;
  Callback callback_;
};

}  // namespace quillmar::ui
