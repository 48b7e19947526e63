// A static text control that shows the beginning of a text too wide for it and an ellipsis,
// as a static text control with end ellipsis does, instead of cutting it off anywhere.
#pragma once

#include <QLabel>

namespace quillmar::ui {

class EndElidingLabel : public QLabel {
 public:
  using QLabel::QLabel;

  // The text as drawn: the whole text when it fits, else its beginning and an ellipsis.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quillmar::ui
