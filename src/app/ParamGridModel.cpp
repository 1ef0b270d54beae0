/*
 * Presents a TParamGrid to Qt views by installing the grid's view callbacks in the constructor and
 * clearing them in the destructor. Grid resets become model resets, and cell or row writes become
 * dataChanged signals widened to the cells whose shown text or address colouring depends on them,
 * then are passed on as the model's own signals. An extra column past the grid's last is served
 * from a caller's caption and function and is never editable. Texts are converted from code page
 * 1250 on reading and back to it when an edit is stored.
 */
#include "app/ParamGridModel.h"

#include "params/ParamGrid.h"
#include "params/ParamGridColumns.h"
#include "params/ShownCell.h"
#include "platform/qt/QtText.h"

TParamGridModel::TParamGridModel(TParamGrid& grid, QObject* parent) : QAbstractTableModel(parent), grid_(grid) {
  grid_.OnViewBeforeReset = [this] { beginResetModel(); };
  grid_.OnViewAfterReset = [this] { endResetModel(); };
  grid_.OnViewCellChange = [this](int col, int row) {
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i);
    // The definition's values are shown in the readable form of the row's size and type.
    if (col == colMeret || col == colTipus) emit dataChanged(index(row, 0), index(row, grid_.ColumnCount() - 1));
    // Whether an address is shared depends on every row's address and size.
    if (col == colCim || col == colMeret) {
      const int last = grid_.RowCount() - 1;
      // Only the background role is named, so views repaint the colouring without re-reading every
      // text.
      emit dataChanged(index(0, colCim), index(last, colCim), {Qt::BackgroundRole});
    }
    emit CellChanged(col, row);
  };
  grid_.OnViewRowsChange = [this](int first, int last) {
    emit dataChanged(index(first, 0), index(last, grid_.ColumnCount() - 1));
    // A batch may change any address or size, so the whole address column's colouring is refreshed
    // too.
    emit dataChanged(index(0, colCim), index(grid_.RowCount() - 1, colCim), {Qt::BackgroundRole});
    emit RowsChanged(first, last);
  };
  grid_.OnViewLayoutChange = [this] { emit LayoutChanged(); };
}

TParamGridModel::~TParamGridModel() {
  grid_.OnViewBeforeReset = nullptr;
  grid_.OnViewAfterReset = nullptr;
  grid_.OnViewCellChange = nullptr;
  grid_.OnViewRowsChange = nullptr;
  grid_.OnViewLayoutChange = nullptr;
}

// A table has no children: a valid parent has no rows or columns.
int TParamGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : grid_.RowCount(); }

int TParamGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : grid_.ColumnCount() + (extraShown_ ? 1 : 0);
}

// The extra column sits just past the grid's, so the grid's column indices keep their meaning
// while it is shown.
int TParamGridModel::ExtraColumn() const { return grid_.ColumnCount(); }

void TParamGridModel::ShowExtraColumn(const QString& caption, std::function<QString(int row)> cell) {
  // A second call while shown is ignored and keeps the first caption and cell function.
  if (extraShown_) return;
  extraCell_ = std::move(cell);
  extraCaption_ = caption;
  beginInsertColumns({}, ExtraColumn(), ExtraColumn());
  // The flag flips between begin and end, so views see the new column count once the insertion is
  // reported.
  extraShown_ = true;
  endInsertColumns();
}

void TParamGridModel::HideExtraColumn() {
  if (!extraShown_) return;
  beginRemoveColumns({}, ExtraColumn(), ExtraColumn());
  extraShown_ = false;
  endRemoveColumns();
  // The cell function is dropped only after the views have let go of the column.
  extraCell_ = nullptr;
}

void TParamGridModel::RefreshAll() {
  // Without rows or columns there is no last index to name.
  if (rowCount() == 0 || columnCount() == 0) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QVariant TParamGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int col = index.column();
  const int row = index.row();
  // Columns past the grid's belong to the extra column: text from its function, or empty without
  // one, plus the colouring.
  if (col >= grid_.ColumnCount()) {
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole:
        return extraCell_ ? extraCell_(row) : QString();
      case Qt::BackgroundRole:
        return Background(col, row);
      default:
        return {};
    }
  }
  const TColumnKind kind = grid_.Column(col).Kind;
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      // Check-box cells carry no text; their state comes only through CheckStateRole.
      if (kind == TColumnKind::CheckBox) return {};
      return Cp1250ToQString(ShownCellText(grid_, col, row));
    case Qt::EditRole:
      if (kind == TColumnKind::CheckBox) return {};
      return Cp1250ToQString(EditedCellText(grid_, col, row));
    case Qt::CheckStateRole:
      if (kind != TColumnKind::CheckBox) return {};
      return grid_.CellChecked(col, row) ? Qt::Checked : Qt::Unchecked;
    case Qt::BackgroundRole:
      return Background(col, row);
    default:
      return {};
  }
}

QVariant TParamGridModel::Background(int col, int row) const {
  // No colouring function, or one that gives nothing, leaves the view's default background.
  if (CellColoring)
    if (const std::optional<QColor> colour = CellColoring(col, row)) return *colour;
  return {};
}

QVariant TParamGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && extraShown_ && section == ExtraColumn())
    return extraCaption_;
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= grid_.ColumnCount())
    return QAbstractTableModel::headerData(section, orientation, role);
  return Cp1250ToQString(grid_.Column(section).Header);
}

Qt::ItemFlags TParamGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // A column takes input while the grid says so (the designer's check box, or a reload).
  if (!index.isValid() || index.column() >= grid_.ColumnCount() || !grid_.Column(index.column()).Editable) return f;
  // Check-box columns are toggled and the others edited as text; a column that is not editable
  // gets neither flag.
  return grid_.Column(index.column()).Kind == TColumnKind::CheckBox ? f | Qt::ItemIsUserCheckable
                                                                     : f | Qt::ItemIsEditable;
}

bool TParamGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // The flags are tested here too, so a setData call from code on a locked cell fails as well.
  if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))) return false;
  if (role == Qt::CheckStateRole) {
    // No dataChanged is emitted here; the grid reports the write through OnViewCellChange.
    grid_.SetCellChecked(index.column(), index.row(), value.toInt() == Qt::Checked);
    return true;
  }
  if (role != Qt::EditRole) return false;
  std::string reason;
  // A refused text leaves the cell as it was; its reason goes to EditRefused when set, and false
  // tells the view nothing was stored.
  if (StoreEditedCell(grid_, index.column(), index.row(), QStringToCp1250(value.toString()), reason)) return true;
  if (EditRefused) EditRefused(reason);
  return false;
}
