// Texts too wide for their control end in an ellipsis: static labels and column titles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionHeader>

#include "ui/end_eliding_header_style.h"
#include "ui/end_eliding_label.h"

namespace quillmar::ui {
namespace {

TEST(EndEliding, LabelShowsTheBeginningAndAnEllipsisOnlyWhenTooNarrow) {
  EndElidingLabel label(QStringLiteral("Aktualisierungsrate"));
  // Four spare pixels make the text fit; halving that width below makes it too wide.
  label.resize(label.fontMetrics().horizontalAdvance(label.text()) + 4, 20);
  EXPECT_EQ(label.ShownText(), label.text());
  label.resize(label.width() / 2, 20);
  const QString shown = label.ShownText();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  // chopped(1) drops the ellipsis, and what remains must be the beginning of the full text.
  EXPECT_TRUE(label.text().startsWith(shown.chopped(1))) << shown.toStdString();
  EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), label.contentsRect().width());
}

// Everything but style, text and alignment is fixed, so two images can be compared pixel by pixel.
QImage DrawTitle(const QStyle& style, const QString& text, Qt::Alignment alignment) {
  QImage image(60, 20, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QStyleOptionHeader option;
  option.rect = image.rect();
  option.text = text;
  option.textAlignment = alignment;
  option.state = QStyle::State_Enabled;
  option.palette = QApplication::palette();
  option.fontMetrics = painter.fontMetrics();
  style.drawControl(QStyle::CE_HeaderLabel, &option, &painter, nullptr);
  return image;
}

// A right-aligned title used to lose its beginning; now it keeps it and loses its end.
TEST(EndEliding, ColumnTitleEndsInAnEllipsisWhateverItsAlignment) {
  EndElidingHeaderStyle style;
  const QString title = QStringLiteral("Δεκαεξαδική τιμή");
  // A painter on the same image format gives the font metrics that DrawTitle uses, so the text is
  // cut for the same 60 pixels.
  QImage probe(1, 1, QImage::Format_ARGB32);
  QPainter painter(&probe);
  const QString elided = painter.fontMetrics().elidedText(title, Qt::ElideRight, 60);
  painter.end();
  // If the title fitted, the comparisons below would prove nothing.
  ASSERT_NE(elided, title);
  for (Qt::Alignment alignment : {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter}) {
    // The plain style is given the shortened title, so the eliding style must match it for both
    // alignments.
    EXPECT_EQ(DrawTitle(style, title, alignment), DrawTitle(*QApplication::style(), elided, alignment));
  }
  // A title that fits must look just as the application's style draws it.
  EXPECT_EQ(DrawTitle(style, QStringLiteral("Hex"), Qt::AlignRight),
            DrawTitle(*QApplication::style(), QStringLiteral("Hex"), Qt::AlignRight));
}

}  // namespace
}  // namespace quillmar::ui
