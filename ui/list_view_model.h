// The rows and columns of a list view: texts per column, an image and the owner's item data
// per row, or rows whose texts and image the owner gives when they are asked for.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace quillmar::ui {

// Column formats (text alignment of the column's cells and header).
inline constexpr int kColumnLeft = 0;
inline constexpr int kColumnRight = 1;
inline constexpr int kColumnCenter = 2;

inline constexpr int kNoImage = -2;

class ListViewModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Roles beyond Qt's own.
  static constexpr int kItemDataRole = Qt::UserRole + 1;  // the row's 32-bit item data
  static constexpr int kImageRole = Qt::UserRole + 2;     // the row's image index

  explicit ListViewModel(QObject* parent = nullptr);

  // The image of an index; a null icon for kNoImage or an unknown index.
  using ImageSource = std::function<QIcon(int image)>;
  void SetImageSource(ImageSource source) { image_source_ = std::move(source); }

  // Check boxes in the first column. Turned on, every row starts unchecked; turned off, no
  // row has a check state.
  void SetCheckBoxes(bool on);
  bool check_boxes() const { return check_boxes_; }
  // A row changed between unchecked and checked, by the user or through SetChecked.
  using CheckHook = std::function<void(int row, bool checked)>;
  void SetCheckHook(CheckHook hook) { check_hook_ = std::move(hook); }
  bool SetChecked(int row, bool checked);
  bool IsChecked(int row) const;
  // The first column's text can be edited in the view (the control's own label editing).
  void SetLabelsEditable(bool on) { labels_editable_ = on; }
  // The text of a cell of an owner row (when `text` is present) or the image index of the
  // row (when `image` is present); asked for each time the view or a reader needs it.
  using OwnerCellSource = std::function<void(int row, int column, QString* text, int* image)>;
  void SetOwnerCellSource(OwnerCellSource source) { owner_source_ = std::move(source); }
  // The tooltip of a cell when the owner has one of its own (true); otherwise the cell's
  // text is its tooltip.
  using ToolTipSource = std::function<bool(int row, int column, QString* tip)>;
  void SetToolTipSource(ToolTipSource source) { tool_tip_source_ = std::move(source); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Only the check state: label edits are handed to the list, which decides on them.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Inserts a column at `index` (clamped to the end); returns its index.
  int InsertColumn(int index, const QString& text, int format);
  bool RemoveColumn(int index);
  bool SetColumnText(int index, const QString& text);
  QString ColumnText(int index) const;
  int ColumnFormat(int index) const;

  // Inserts a row at `position` (clamped to the end); returns its index.
  int InsertRow(int position, const QString& text, int image, std::uint32_t item_data);
  // Inserts one owner row per item data at `position` (clamped to the end), in one step;
  // returns the index of the first. A text set on a cell of an owner row shows until
  // ClearSetTexts names the row.
  int InsertOwnerRows(int position, std::span<const std::uint32_t> item_data);
  // Cells of owner rows first to last that show a set text ask the owner again; no view is told.
  void ClearSetTexts(int first, int last);
  // Tells the views in one signal that rows first to last changed, in every column and role.
  void AnnounceRowsChanged(int first, int last);
  bool RemoveRow(int row);
  void RemoveAllRows();
  bool SetText(int row, int column, const QString& text);
  QString Text(int row, int column) const;
  bool SetImage(int row, int image);
  int Image(int row) const;
  std::uint32_t ItemData(int row) const;
  bool HasRow(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }

  // Reorders the rows by a strict weak order over row indices; stable. Persistent indices
  // (selection, current row) follow their rows.
  void SortRows(const std::function<bool(int, int)>& less);

  // Repaints the whole model (after a change that only the owner's drawing depends on).
  void RefreshAll();

 private:
  struct Column {
    QString text;
    int format = kColumnLeft;
  };
  // The row's state image: none, unchecked, checked.
  static constexpr int kNoCheck = 0;
  static constexpr int kUnchecked = 1;
  static constexpr int kChecked = 2;
  struct Row {
    std::vector<QString> texts;  // one per column, kept the same length as the column list
    int image = kNoImage;
    std::uint32_t item_data = 0;
    int check_state = kNoCheck;
    bool from_owner = false;
    std::vector<bool> text_set;  // of an owner row: cells whose set text shows; empty when none
  };

  static Qt::Alignment AlignmentOf(int format);
  QString CellText(const Row& row, int row_index, int column) const;
  int RowImage(const Row& row, int row_index) const;

  std::vector<Column> columns_;
  std::vector<Row> rows_;
  ImageSource image_source_;
  CheckHook check_hook_;
  bool check_boxes_ = false;
  bool labels_editable_ = false;
  OwnerCellSource owner_source_;
  ToolTipSource tool_tip_source_;
};

}  // namespace quillmar::ui
