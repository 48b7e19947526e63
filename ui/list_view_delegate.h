// Paints the cells of a list view, letting the owner colour or draw chosen cells itself.
#pragma once

#include <QColor>
#include <QRect>
#include <QStyledItemDelegate>
#include <cstdint>

class QPainter;

namespace quillmar::ui {

class ListView;

// One cell about to be painted. The owner may set a background or text colour and let the
// list draw the cell (answer kCustomDrawDefault), or paint the cell itself with `painter`
// inside `rect` (answer kCustomDrawSkipDefault); the selection highlight is already there.
struct CustomDrawRequest {
  ListView* list = nullptr;
  QPainter* painter = nullptr;
  QRect rect;  // the cell, in the coordinates of the list's viewport
  int row = -1;
  int column = -1;
  std::uint32_t item_data = 0;
  bool selected = false;
  bool enabled = true;  // false while the list is disabled
  QColor background;    // out: the cell's background (invalid = the list's own)
  QColor text_color;    // out: the cell's text colour (invalid = the list's own)
};

inline constexpr int kCustomDrawDefault = 0;
inline constexpr int kCustomDrawSkipDefault = 4;

class ListViewDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // Answers kCustomDrawDefault or kCustomDrawSkipDefault.
  using DrawHook = int (*)(CustomDrawRequest* request, void* user);

  explicit ListViewDelegate(QObject* parent = nullptr);

  // The column drawn on a slightly darker background (the sorted column), or -1.
  void SetShadedColumn(int column) { shaded_column_ = column; }
  int shaded_column() const { return shaded_column_; }

  void SetDrawHook(DrawHook hook, void* user) {
    hook_ = hook;
    hook_user_ = user;
  }

  // The text of a label edit the user confirmed goes here instead of into the model.
  using LabelCommitHook = void (*)(int row, const QString& text, void* user);
  void SetLabelCommitHook(LabelCommitHook hook, void* user) {
    label_hook_ = hook;
    label_hook_user_ = user;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

  // The rectangle of the cell's text (past the image in the first column), in the
  // coordinates of the view's viewport; empty when the cell is not laid out.
  static QRect LabelRect(const class QAbstractItemView* view, const QModelIndex& index);

 private:
  int shaded_column_ = -1;
  DrawHook hook_ = nullptr;
  void* hook_user_ = nullptr;
  LabelCommitHook label_hook_ = nullptr;
  void* label_hook_user_ = nullptr;
};

}  // namespace quillmar::ui
