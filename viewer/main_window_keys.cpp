// Main window: the keys of a desktop tool (F5, Ctrl+S, F2, Ctrl+C) and the value table's row menu.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QShortcut>
#include <QTreeView>

#include "resources/string_table.h"
#include "text/qt_text.h"
#include "viewer/main_window.h"
#include "viewer/main_window_layout.h"

namespace quillmar {

void MainWindow::SetUpKeysAndMenu() {
  QWidget* w = window();
  const auto add = [w](const QKeySequence& keys, std::function<void()> run) {
    auto* shortcut = new QShortcut(keys, w);  // the window owns it
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, w, std::move(run));
  };
  // Each key does what its toolbar button does, and only when the button is enabled.
  const auto enabled = [this](int command) {
    return (toolbar_.ButtonState(command) & ui::kButtonEnabled) != 0;
  };
  add(QKeySequence(Qt::Key_F5), [this, enabled] {
    if (enabled(kCommandReadOnce)) DoCommand(kCommandReadOnce, ui::kNotifyClicked);
  });
  add(QKeySequence::Save, [this, enabled] {
    if (enabled(kCommandSaveValues)) {
      DoCommand(kCommandSaveValues, ui::kNotifyClicked);
    } else if (session_.polling().polling()) {
      // The button is grey while polling; the key says why instead of doing nothing.
      OnUserAction();
      ShowResult(WideString(Text(kTextSaveWhilePolling)), true);
    }
  });
  add(QKeySequence(Qt::Key_F2), [this] { EditSelectedCell(); });
  // A text field with the focus copies its own text first (it takes Ctrl+C before the window).
  add(QKeySequence::Copy, [this] { CopySelectedRows(); });

  // The device box's own menu adds and removes devices beyond the search.
  if (QWidget* box = GetItem(kIdDevice)) {
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(box, &QWidget::customContextMenuRequested, box,
                     [this](const QPoint& at) { ShowDeviceMenu(at); });
  }

  QTreeView* list = value_list_.list();
  if (list == nullptr) return;
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(list, &QWidget::customContextMenuRequested, list,
                   [this](const QPoint& at) { ShowRowMenu(at); });
}

int MainWindow::SelectedRow() const {
  int row = -1;
  if (!value_list_.GetSelectedItem(&row, nullptr, nullptr)) return -1;
  return row;
}

void MainWindow::EditSelectedCell() {
  const int row = SelectedRow();
  QTreeView* list = value_list_.list();
  if (row < 0 || list == nullptr || value_list_.IsEditing()) return;
  OnUserAction();
  // The column of the current cell when it takes edits, else the Dec column.
  int column = list->currentIndex().isValid() ? list->currentIndex().column() : -1;
  if (ValueColumnAt(column).editing == ColumnEditing::kNone || column != ValueColumnAt(column).id)
    column = kDecColumn;
  value_list_.BeginEdit(row, column);
}

std::vector<int> MainWindow::VisibleColumns() const {
  std::vector<int> columns;
  QTreeView* list = value_list_.list();
  if (list == nullptr) return columns;
  // In the order the user sees them, the hidden ones left out.
  const QHeaderView* header = list->header();
  for (int visual = 0; visual < header->count(); ++visual) {
    const int column = header->logicalIndex(visual);
    if (column >= 0 && column < kValueColumnCount && !header->isSectionHidden(column))
      columns.push_back(column);
  }
  return columns;
}

QString MainWindow::RowText(int row) const {
  QStringList cells;
  for (int column : VisibleColumns()) {
    WideString text;
    if (column != kGraphColumn) value_list_.GetItemText(&text, column, row);
    cells << ToQString(text.view());
  }
  return cells.join(QLatin1Char('\t'));
}

void MainWindow::CopySelectedRows() {
  QStringList lines;
  for (int column : VisibleColumns()) {
    WideString title;
    value_list_.GetColumnText(column, &title);
    lines << ToQString(title.view());
  }
  QString text = lines.join(QLatin1Char('\t')) + QLatin1Char('\n');
  int row = -1;
  bool any = false;
  while (value_list_.GetSelectedItem(&row, nullptr, nullptr, row)) {
    text += RowText(row) + QLatin1Char('\n');
    any = true;
  }
  if (any) QApplication::clipboard()->setText(text);
}

void MainWindow::ResetExtremes(int row) {
  std::uint32_t entry = 0;
  WideString ignored;
  if (value_list_.GetItem(row, &ignored, &entry)) table_.ResetExtremes(entry);
}

void MainWindow::ShowRowMenu(const QPoint& at) {
  QTreeView* list = value_list_.list();
  int row = -1, column = -1;
  if (list == nullptr || !value_list_.SubItemHitTest(at.x(), at.y(), &row, &column) || row < 0) return;
  value_list_.SelectItem(row, true);
  QMenu menu(list);
  QAction* copy_value = menu.addAction(ToQString(Text(kTextCopyValue)));
  QAction* copy_row = menu.addAction(ToQString(Text(kTextCopyRow)));
  menu.addSeparator();
  QAction* reset = menu.addAction(ToQString(Text(kTextResetMinMax)));
  QAction* alias = menu.addAction(ToQString(Text(kTextEditAlias)));
  // The value of the cell clicked; the Dec value for a click on a cell without text of its own.
  WideString value;
  if (column != kGraphColumn) value_list_.GetItemText(&value, column, row);
  if (value.IsEmpty()) value_list_.GetItemText(&value, kDecColumn, row);
  copy_value->setEnabled(!value.IsEmpty());
  QAction* chosen = menu.exec(list->viewport()->mapToGlobal(at));
  if (chosen == copy_value) {
    QApplication::clipboard()->setText(ToQString(value.view()));
  } else if (chosen == copy_row) {
    CopySelectedRows();
  } else if (chosen == reset) {
    ResetExtremes(row);
  } else if (chosen == alias) {
    OnUserAction();
    value_list_.BeginEdit(row, kAliasColumn);
  }
}

}  // namespace quillmar
