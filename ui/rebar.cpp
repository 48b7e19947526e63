// The top strip as a widget with a horizontal layout of its bands.
#include "ui/rebar.h"

#include <QHBoxLayout>
#include <cmath>

#include "ui/scale_factor.h"

namespace quillmar::ui {

namespace {
// Keeps a list of bands and turns it into a row of child widgets across the top of a parent
// window. Create must come first, since it makes the strip the bands live in. InsertBand and
// Rescale then change the list and have Layout rebuild the row from it, which ends by fitting the
// strip to the parent.
int RoundHalfUp(double value) { return static_cast<int>(std::floor(value + 0.5)); }
constexpr int kEdgeWidthAt96 = 2;
}  // namespace

// The parent may have deleted the strip already; the guarded pointer is then null and the delete
// does nothing.
Rebar::~Rebar() { delete strip_.data(); }

int Rebar::Create(QWidget* parent) {
  if (!parent) return 0;
  strip_ = new QWidget(parent);
  auto* layout = new QHBoxLayout(strip_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  strip_->setGeometry(0, 0, 0, 0);
  strip_->show();
  scale_ = ScaleFactorOf(parent);
  return 1;
}

int Rebar::InsertBand(const RebarBand& band) {
  if (!strip_ || !band.child) return 0;
  auto where = bands_.end();
  // A position outside the list, such as -1 or 5 among three bands, leaves the band at the end.
  if (band.position >= 0 && band.position < static_cast<int>(bands_.size())) where = bands_.begin() + band.position;
  bands_.insert(where, band);
  band.child->setParent(strip_);
  band.child->show();
  Layout();
  return 1;
}

void Rebar::Layout() {
  auto* layout = static_cast<QHBoxLayout*>(strip_->layout());
  while (QLayoutItem* item = layout->takeAt(0)) delete item;
  // Bands of their natural width first, then the free space, then the fixed bands at the right.
  for (const RebarBand& band : bands_) {
    if (band.style & kBandFixedSize) continue;
    band.child->setMinimumSize(band.min_child_width, band.min_child_height);
    layout->addWidget(band.child, 0, Qt::AlignVCenter);
  }
  layout->addStretch(1);
  for (const RebarBand& band : bands_) {
    if (!(band.style & kBandFixedSize)) continue;
    band.child->setFixedWidth(band.width);
    band.child->setMinimumHeight(band.min_child_height);
    layout->addWidget(band.child, 0, Qt::AlignVCenter);
  }
  FitToParent();
}

void Rebar::FitToParent() {
  if (!strip_ || !strip_->parentWidget()) return;
  int height = 0;
  for (const RebarBand& band : bands_)
    height = std::max({height, band.min_child_height, band.child->sizeHint().height()});
  strip_->setGeometry(0, 0, strip_->parentWidget()->width(), height);
  strip_->layout()->activate();
  strip_->update();
}

void Rebar::Rescale() {
  if (!strip_) return;
  double scale = ScaleFactorOf(strip_);
  for (RebarBand& band : bands_) {
    // Dividing by the old scale first takes the value back to 1.0: a height of 30 at 1.0 becomes
    // 45 at 1.5. scale_ may change only after the loop.
    band.min_child_width = RoundHalfUp(band.min_child_width / scale_ * scale);
    band.min_child_height = RoundHalfUp(band.min_child_height / scale_ * scale);
    band.width = RoundHalfUp(band.width / scale_ * scale);
    if (band.style & kBandFixedSize) {
      int edge = RoundHalfUp(kEdgeWidthAt96 * scale);
      band.min_child_width += 2 * edge;
      band.width += 2 * edge;
    }
  }
  scale_ = scale;
  Layout();
}

}  // namespace quillmar::ui
