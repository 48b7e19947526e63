// The list view: a multi-column item view with rows of texts, owner callbacks, custom-drawn
// cells, a stored column layout, column sorting, a column menu and in-place cell editing. The
// list holds the rows and the edits and hands each other job to a part of its own.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QTreeView>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "text/wide_string.h"
#include "ui/column_menu.h"
#include "ui/list_view_click_edit.h"
#include "ui/list_view_column_menu.h"
#include "ui/list_view_columns.h"
#include "ui/list_view_delegate.h"
#include "ui/list_view_editor.h"
#include "ui/list_view_event_router.h"
#include "ui/list_view_label_edit.h"
#include "ui/list_view_model.h"
#include "ui/list_view_scale.h"
#include "ui/list_view_sorting.h"

class QAbstractItemDelegate;
class QComboBox;
class QWidget;

namespace quillmar::ui {

// List flags given at Attach (low bits) and reported by the list from its running state
// (high bits and kListClickEditArmed). kListSystemImages, kListGroupView, kListNoSortHighlight,
// kListFollowDark, kListDarkActive and kListExGridLines only complete the toolkit's flag set:
// nothing passes or sets them and the list does not act on them.
inline constexpr unsigned kListSharedImages = 0x00000001;  // the image lists are not the list's to release
inline constexpr unsigned kListSystemImages = 0x00000002;  // use the system's file icons
inline constexpr unsigned kListSortOnClick = 0x00000004;   // a click on a column header sorts by it
inline constexpr unsigned kListSortArrows = 0x00000008;    // show the sort direction in the header
inline constexpr unsigned kListNoImages = 0x00000010;
inline constexpr unsigned kListOwnEditors = 0x00000020;      // in-place editing with the list's own editors
inline constexpr unsigned kListClickEditArmed = 0x00000040;  // runtime: a click-to-edit is pending
inline constexpr unsigned kListGroupView = 0x00000080;
inline constexpr unsigned kListNoSortHighlight = 0x00000100;
inline constexpr unsigned kListColumnMenu = 0x00000200;  // a right click on the header opens the column menu
inline constexpr unsigned kListFollowDark = 0x00000400;
inline constexpr unsigned kListDarkActive = 0x02000000;       // runtime
inline constexpr unsigned kListDeletingAll = 0x04000000;      // runtime: all rows are being deleted
inline constexpr unsigned kListEndingEdit = 0x08000000;       // runtime: guards EndEdit against re-entry
inline constexpr unsigned kListEditFromSelect = 0x20000000;   // runtime: the editor did not take the focus
inline constexpr unsigned kListComboEditor = 0x40000000;      // runtime: the editor is an editable combo box
inline constexpr unsigned kListComboListEditor = 0x80000000;  // runtime: the editor is a drop-down list

// Extended styles (SetExtendedStyle).
inline constexpr unsigned kListExGridLines = 0x00000001;
inline constexpr unsigned kListExCheckBoxes = 0x00000004;  // a check box before every row's first column
inline constexpr unsigned kListExHeaderDragDrop = 0x00000010;
inline constexpr unsigned kListExFullRowSelect = 0x00000020;
inline constexpr unsigned kListExLabelTip = 0x00004000;
inline constexpr unsigned kListExDoubleBuffer = 0x00010000;

// Size flags of InsertColumn.
inline constexpr int kColumnSizeToContentAndHeader = 1;
inline constexpr int kColumnSizeToContent = 2;

// Answers of the begin-edit callback; any other non-zero answer means an editable combo box.
inline constexpr int kEditWithEditBox = 0;
inline constexpr int kEditRefused = 1;
inline constexpr int kEditWithDropDownList = 2;
inline constexpr int kEditWithDropDown = 3;

// Texts read from the list are cut to this many characters, as the fixed buffers of the
// list's interface always were.
inline constexpr std::size_t kListTextLimit = 259;

// Views of a list (GetView); the list view is always in the details view.
inline constexpr int kListViewIcon = 0;
inline constexpr int kListViewDetails = 1;
inline constexpr int kListViewSmallIcon = 2;
inline constexpr int kListViewList = 3;
inline constexpr int kListViewTile = 4;

// Command ids of the column menu: this base plus the column index.
inline constexpr int kColumnMenuFirstCommand = 1000;

class ListView {
 public:
  // Owner callbacks; the owner's user object comes last. An absent callback is not called.
  using ItemCallback = void (*)(int row, int column, std::uint32_t item_data, void* user);
  using RowCallback = void (*)(int row, std::uint32_t item_data, void* user);
  using KeyCallback = void (*)(int row, std::uint32_t item_data, int key, void* user);
  // `checked` is 1 when the row's check box became checked, 0 when it became unchecked.
  using CheckCallback = void (*)(int row, std::uint32_t item_data, int checked, void* user);
  // Sets *use_default to 1 to let the list compare the texts instead.
  using CompareCallback = int (*)(int row_a, int row_b, int* use_default, ListView* list, void* user);
  // kCustomDrawDefault or kCustomDrawSkipDefault.
  using CustomDrawCallback = int (*)(CustomDrawRequest* request, void* user);
  // The text of a cell (when `text` is present) or the image of a row (when `image` is
  // present) of a row inserted with InsertOwnerItems.
  using DisplayInfoCallback = void (*)(int row, int column, std::uint32_t item_data, WideString* text,
                                       int* image, void* user);
  // 1 when the callback gave the cell a tooltip of its own in `text`; 0 lets the cell's text be
  // its tooltip.
  using ToolTipCallback = int (*)(int row, int column, std::uint32_t item_data, WideString* text, void* user);
  // 1 when the callback has set the cursor itself.
  using CursorCallback = int (*)(int row, int column, std::uint32_t item_data, void* user);

  // Edit callbacks; the edit user object comes last. `text` is absent for begin-edit and for
  // an end-edit that cancels. Without the list's own editors (kListOwnEditors) the edit is
  // the view's label editing of column 0: begin-edit refuses with any non-zero answer, and
  // end-edit must answer non-zero for the new text to be taken.
  using BeginEditCallback = int (*)(ListView* list, int row, int column, std::uint32_t item_data,
                                    const WideString* text, void* user);
  using EndEditCallback = int (*)(ListView* list, int row, int column, std::uint32_t item_data,
                                  const WideString* text, void* user);
  using ComboFillCallback = void (*)(ListView* list, int row, int column, std::uint32_t item_data,
                                     QComboBox* combo, void* user);
  // `combo` is absent when the edit was cancelled.
  using ComboEndCallback = int (*)(ListView* list, int row, int column, std::uint32_t item_data,
                                   QComboBox* combo, void* user);
  // The column to edit when the selection lands on `row`, or -1.
  using SelectToEditCallback = int (*)(ListView* list, int row, void* user);

  // The owner's callbacks, any of which may be absent, and the user object each receives last;
  // filled by name: {.double_click = &OnDoubleClick, .user = this}.
  struct Callbacks {
    ItemCallback click = nullptr;
    RowCallback right_click = nullptr;
    ItemCallback double_click = nullptr;
    RowCallback selection = nullptr;
    RowCallback activate = nullptr;
    RowCallback selection_cleared = nullptr;
    RowCallback delete_item = nullptr;
    RowCallback return_key = nullptr;
    KeyCallback key_down = nullptr;
    CheckCallback check = nullptr;
    CompareCallback compare = nullptr;
    CustomDrawCallback custom_draw = nullptr;
    CursorCallback cursor = nullptr;
    DisplayInfoCallback display_info = nullptr;
    ToolTipCallback tool_tip = nullptr;
    void* user = nullptr;
  };

  // The edit callbacks and their own user object.
  struct EditCallbacks {
    BeginEditCallback begin_edit = nullptr;
    EndEditCallback end_edit = nullptr;
    ComboFillCallback combo_fill = nullptr;
    ComboEndCallback combo_end = nullptr;
    SelectToEditCallback select_to_edit = nullptr;
    void* user = nullptr;
  };

  // Milliseconds of a steady clock; replaceable so that the click-to-edit timing can be tried
  // without waiting.
  using TickSource = ListViewClickEdit::TickSource;

  ListView();
  ~ListView();
  ListView(const ListView&) = delete;
  ListView& operator=(const ListView&) = delete;

  // --- setup ---
  // Takes over an item view of a dialog. Icon sizes are in 96-DPI pixels (0: the system's
  // small icon size). With kListSortArrows, header icons A and B (resource ids, 0: none) show
  // a descending and an ascending column in place of the style's arrows. 0 when the view is
  // absent or already attached to a list.
  int Attach(QTreeView* list, unsigned flags, int header_icon_a = 0, int header_icon_b = 0,
             int icon_width = 0, int icon_height = 0);
  // Cancels any edit and lets the view go; its rows stay shown.
  void Detach();
  // Each replaces every callback of its kind; those not named are absent afterwards.
  void SetCallbacks(const Callbacks& callbacks);
  void SetEditCallbacks(const EditCallbacks& callbacks);
  const Callbacks& callbacks() const { return callbacks_; }
  const EditCallbacks& edit_callbacks() const { return edit_callbacks_; }
  void SetExtendedStyle(unsigned mask, unsigned styles);
  unsigned GetExtendedStyle() const { return extended_style_; }
  // kListViewDetails while attached; -1 without a list.
  int GetView() const;
  // Adds an icon of the program's resources for row images; its image index, or -1.
  int AddIcon(int icon_id);

  // --- columns ---
  // Width in 96-DPI pixels, format kColumnLeft/Right/Center. Returns the column's index or -1.
  int InsertColumn(std::u16string_view text, int index, int width, int format, int size_flags = 0);
  int GetColumnText(int index, WideString* text) const;
  // Physical pixels.
  int SetColumnWidth(int index, int width);
  int GetColumnWidth(int index) const;
  int GetColumnCount() const;
  // The stored column layout (display order, then 96-DPI widths); 0 without columns.
  int SaveColumns(std::vector<std::uint8_t>* block) const;
  // Applies a stored layout made for exactly the current columns; 0 (nothing changes) otherwise.
  int RestoreColumns(std::span<const std::uint8_t> block);

  // --- rows ---
  // image kNoImage for none; position beyond the end appends. The new row's index, or -1.
  int InsertItem(std::u16string_view text, int image, std::uint32_t item_data, int position);
  // Rows whose texts and image the display-info callback gives each time they are needed
  // (drawing, reading, sorting), one per item data, inserted at `position` in one step; so a
  // list of many rows formats only what is looked at. The first new row's index, or -1.
  int InsertOwnerItems(std::span<const std::uint32_t> item_data, int position);
  // The owner's texts or images of rows first to last changed: ends an edit in them without
  // committing, lets texts set on their cells give way to the owner's again, and repaints the
  // range at once.
  void RedrawItems(int first, int last);
  // Cancels an edit of exactly this cell first. On an owner row the text shows until the row
  // is redrawn.
  int SetItemText(std::u16string_view text, int column, int row);
  int GetItemText(WideString* text, int column, int row) const;
  int GetItem(int row, WideString* text, std::uint32_t* item_data, int column = 0,
              int* image = nullptr) const;
  // The next selected row after `start_row` (-1: from the top); 0 when there is none.
  int GetSelectedItem(int* row, WideString* text, std::uint32_t* item_data, int start_row = -1,
                      int* image = nullptr) const;
  // Searches after `start_row` (-1: from the top).
  int FindItemByData(int start_row, std::uint32_t item_data, int* row) const;
  int SelectItem(int row, bool on);
  // The row's check box (kListExCheckBoxes); setting it reports a change to the check callback.
  int SetCheckState(int row, bool checked);
  int GetCheckState(int row) const;
  void SelectAll(bool on);
  int DeleteItem(int row);
  void DeleteAllItems();
  int GetItemCount() const;
  // The text rectangle of a cell, in the coordinates of the list's viewport.
  int GetSubItemRect(int row, int column, QRect* rect) const;
  int SubItemHitTest(int x, int y, int* row, int* column) const;
  // Counted: LockRedraw(false) stops redrawing, the matching LockRedraw(true) resumes it.
  void LockRedraw(bool redraw);
  void SetTextColor(const QColor& colour);
  void SetBackColor(const QColor& colour);

  // --- editing ---
  int BeginEdit(int row, int column);
  int EndEdit(bool commit);
  int IsEditing() const;

  // --- sorting and scale ---
  // As a click on the column header: another column sorts ascending, the sorted one turns round.
  void SortByColumn(int column);
  int sort_column() const { return sorting_.column(); }
  bool sort_ascending() const { return sorting_.ascending(); }
  // After the list moved to a screen of another DPI: cancels any edit and rescales icons and
  // column widths. The first form reads the list's scale factor.
  void Rescale();
  void Rescale(double new_scale);
  double scale_factor() const { return scale_.factor(); }

  // --- timing of the click-to-edit ---
  void SetTickSource(TickSource source, void* user) { click_edit_.SetTickSource(source, user); }
  void SetDoubleClickTime(int milliseconds) { click_edit_.SetDoubleClickTime(milliseconds); }
  int double_click_time() const { return click_edit_.double_click_time(); }

  // --- parts, for the owner and for tests ---
  QTreeView* list() const { return list_; }
  ListViewModel* model() const { return model_.get(); }
  QWidget* editor() const { return editor_.widget(); }
  QComboBox* combo_editor() const { return editor_.combo(); }
  ColumnMenu* column_menu() { return column_menu_.menu(); }
  // The flags given at Attach with the running state's flags.
  unsigned flags() const;
  int edit_row() const { return label_edit_.IsOpen() ? label_edit_.row() : editor_.row(); }
  int edit_column() const { return label_edit_.IsOpen() ? 0 : editor_.column(); }
  // The topmost selected row, or -1.
  int FirstSelectedRow() const;

 private:
  void ShowSortIndicator();

  QPointer<QTreeView> list_;
  std::unique_ptr<ListViewModel> model_;
  std::unique_ptr<ListViewDelegate> delegate_;
  QPointer<QAbstractItemDelegate> previous_delegate_;

  unsigned flags_ = 0;  // as given at Attach
  bool deleting_all_ = false;
  unsigned extended_style_ = 0;
  int redraw_lock_ = 0;
  std::vector<int> icon_ids_;
  std::vector<QIcon> icons_;  // drawn once per AddIcon: rendering one is far too slow for every paint

  Callbacks callbacks_;
  EditCallbacks edit_callbacks_;
  ListViewEditor editor_{this};
  ListViewLabelEdit label_edit_{this};
  ListViewScale scale_;
  ListViewColumns columns_{this};
  ListViewSorting sorting_{this};
  ListViewColumnMenu column_menu_{this};
  ListViewClickEdit click_edit_{this, &editor_};
  ListViewEventRouter router_{this, &click_edit_, &column_menu_, &columns_};
};

}  // namespace quillmar::ui
