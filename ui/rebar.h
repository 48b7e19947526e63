// The strip at the top of a window: its bands left to right, fixed-size bands at the right end.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

class QHBoxLayout;

namespace quillmar::ui {

// Band styles that change the layout.
inline constexpr unsigned kBandFixedSize = 0x0002;
inline constexpr unsigned kBandChildEdge = 0x0004;
inline constexpr unsigned kBandNoGripper = 0x0100;
inline constexpr unsigned kBandUseChevron = 0x0200;

struct RebarBand {
  QWidget* child = nullptr;
  int min_child_width = 0;  // also the ideal width
  int width = 0;
  int min_child_height = 0;
  int position = -1;  // -1 = after the others
  unsigned style = 0;
  int header_width = 0;
  QString text;
};

class Rebar {
 public:
  Rebar() = default;
  ~Rebar();
  Rebar(const Rebar&) = delete;
  Rebar& operator=(const Rebar&) = delete;

  int Create(QWidget* parent);
  int InsertBand(const RebarBand& band);
  // Takes the parent's full width (on every size change of the parent).
  void FitToParent();
  void Rescale();

  QWidget* strip() const { return strip_; }
  const std::vector<RebarBand>& bands() const { return bands_; }

 private:
  void Layout();

  double scale_ = 1.0;
  QPointer<QWidget> strip_;
  std::vector<RebarBand> bands_;
};

}  // namespace quillmar::ui
