/*
 * Qt table models for the value editor's bit grid and byte grid. The base class answers Qt's model
 * calls through seven hooks. Each subclass maps those hooks onto TValueEditors: its rows, its
 * cell-editability checks and its after-edit write-back. A check column holds its value as the
 * text kTrue or kFalse and shows it only as a check state. Every other cell is shown and edited as
 * text, converted between QString and cp1250. Reload is called after the editor refills its rows,
 * and ModeChanged after editability changes.
 */
#include "app/EditorGridModels.h"

#include "params/ParamGrid.h"
#include "platform/qt/QtText.h"

TEditorGridModel::TEditorGridModel(TValueEditors& editors, QObject* parent)
    : QAbstractTableModel(parent), editors_(editors) {}

// Any valid parent returns 0, which keeps the model a flat table with no child rows.
int TEditorGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Rows(); }
int TEditorGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Columns(); }

QVariant TEditorGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row(), col = index.column();
  if (IsCheckColumn(col)) {
    const QString text = Text(row, col);
    // Empty text (an unfilled bit row) gives no check state, so the view draws no box at all.
    // Check columns never return text for the display role.
    if (role == Qt::CheckStateRole && !text.isEmpty())
      return text == QLatin1String(TParamGrid::kTrue) ? Qt::Checked : Qt::Unchecked;
    return {};
  }
  if (role == Qt::DisplayRole || role == Qt::EditRole) return Text(row, col);
  return {};
}

QVariant TEditorGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return Header(section);
  return {};
}

Qt::ItemFlags TEditorGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (Editable(index.row(), index.column()))
    f |= IsCheckColumn(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
  return f;
}

bool TEditorGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || !Editable(index.row(), index.column())) return false;
  std::string text;
  if (IsCheckColumn(index.column())) {
    if (role != Qt::CheckStateRole) return false;
    // A tick is stored as the same kTrue or kFalse text that Text returns, so it reads back
    // unchanged.
    text = value.toInt() == Qt::Checked ? TParamGrid::kTrue : TParamGrid::kFalse;
  } else {
    if (role != Qt::EditRole) return false;
    text = QStringToCp1250(value.toString());
  }
  // The value is written to the editor first, so the view's repaint and any cellEdited listener
  // both see the new value.
  Write(index.row(), index.column(), text);
  emit dataChanged(index, index);
  emit cellEdited(index);
  return true;
}

// Nothing happens between begin and end. Views drop their indexes and ask for the row count and
// cells again from the refilled rows.
void TEditorGridModel::Reload() {
  beginResetModel();
  endResetModel();
}

void TEditorGridModel::ModeChanged() {
  // With no rows, index(-1, …) would be invalid, so the repaint is skipped.
  if (Rows() > 0) emit dataChanged(index(0, 0), index(Rows() - 1, Columns() - 1));
}

// --- the bit grid -------------------------------------------------------------------------

int TBitFieldModel::Rows() const { return static_cast<int>(editors_.BitRows().size()); }

QString TBitFieldModel::Header(int col) const {
  // Indexed by column number, so col must lie in 0–3 to match Columns() returning 4.
  static const char* const headers[] = {"Sorszám", "Leírás", "Alapérték", "Aktuális érték"};
  return QString::fromUtf8(headers[col]);
}

bool TBitFieldModel::IsCheckColumn(int col) const {
  const auto c = static_cast<TBitColumn>(col);
  return c == TBitColumn::colBitDef || c == TBitColumn::colBitAct;
}

QString TBitFieldModel::Text(int row, int col) const {
  const TBitRow& r = editors_.BitRows().at(row);
  // colBitAct leaves the switch and uses the return below it, which also handles any other column
  // value.
  switch (static_cast<TBitColumn>(col)) {
    case TBitColumn::colBitNum:
      return QString::fromStdString(r.Num);
    case TBitColumn::colBitName:
      return Cp1250ToQString(r.Name);
    case TBitColumn::colBitDef:
      // An unfilled row gives empty text, which data() turns into no check box.
      return r.Filled ? QLatin1String(r.Def ? TParamGrid::kTrue : TParamGrid::kFalse) : QString();
    case TBitColumn::colBitAct:
      break;
  }
  return r.Filled ? QLatin1String(r.Act ? TParamGrid::kTrue : TParamGrid::kFalse) : QString();
}

bool TBitFieldModel::Editable(int row, int col) const {
  return editors_.BitCellEditable(static_cast<TBitColumn>(col), row);
}

void TBitFieldModel::Write(int row, int col, const std::string& text) {
  editors_.bitfieldAfterEdit(static_cast<TBitColumn>(col), row, text);
}

// --- the byte grid ------------------------------------------------------------------------

int TByteArrModel::Rows() const { return static_cast<int>(editors_.ByteRows().size()); }

QString TByteArrModel::Header(int col) const {
  static const char* const headers[] = {"", "Minimum", "Maximum", "Alapbeállítás", "Aktuális érték"};
  return QString::fromUtf8(headers[col]);
}

QString TByteArrModel::Text(int row, int col) const {
  const TByteRow& r = editors_.ByteRows().at(row);
  switch (static_cast<TByteColumn>(col)) {
    case TByteColumn::colNum:
      // The number column shows no text.
      return {};
    case TByteColumn::colMin:
      return Cp1250ToQString(r.Min);
    case TByteColumn::colMax:
      return Cp1250ToQString(r.Max);
    case TByteColumn::colDef:
      return Cp1250ToQString(r.Def);
    case TByteColumn::colAct:
      break;
  }
  return Cp1250ToQString(r.Act);
}

bool TByteArrModel::Editable(int row, int col) const {
  return editors_.ByteCellEditable(static_cast<TByteColumn>(col), row);
}

void TByteArrModel::Write(int row, int col, const std::string& text) {
  editors_.bytearrAfterEdit(static_cast<TByteColumn>(col), row, text);
}
