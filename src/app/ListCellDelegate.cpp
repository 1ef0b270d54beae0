/*
 * Edits the grid's list-kind columns with a combo box filled from the column's items and leaves
 * every other column to the stock delegate. Each override checks the column the same way, so
 * creating, loading and storing an editor always take the same path.
 */
#include "app/ListCellDelegate.h"

#include <QComboBox>

#include "params/ParamGrid.h"
#include "platform/qt/QtText.h"

TListCellDelegate::TListCellDelegate(const TParamGrid& grid, QObject* parent)
    : QStyledItemDelegate(parent), grid_(grid) {}

bool TListCellDelegate::IsListColumn(const QModelIndex& index) const {
  // An index past the grid's columns, such as a column only the view has, is never a list column,
  // so Column is never asked for it.
  return index.isValid() && index.column() < grid_.ColumnCount() &&
         grid_.Column(index.column()).Kind == TColumnKind::List;
}

QWidget* TListCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  if (!IsListColumn(index)) return QStyledItemDelegate::createEditor(parent, option, index);
  auto* box = new QComboBox(parent);
  box->setObjectName("ListCellEditor");
  for (const std::string& item : grid_.Column(index.column()).Items) box->addItem(Cp1250ToQString(item));
  return box;
}

void TListCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* box = qobject_cast<QComboBox*>(editor);
  if (!box || !IsListColumn(index)) return QStyledItemDelegate::setEditorData(editor, index);
  box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString()));
}

void TListCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  auto* box = qobject_cast<QComboBox*>(editor);
  if (!box || !IsListColumn(index)) return QStyledItemDelegate::setModelData(editor, model, index);
  // A text not among the items leaves the box with no current item, since findText gives -1; then
  // nothing is written and the cell keeps its value.
  if (box->currentIndex() >= 0) model->setData(index, box->currentText(), Qt::EditRole);
}
