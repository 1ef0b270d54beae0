#pragma once

#include <QStyledItemDelegate>

class TParamGrid;

// In-place editing of the parameter grid: a list column (the type) is edited with a list
// of its choices, every other column with the view's usual editor.
class TListCellDelegate : public QStyledItemDelegate {
 public:
  TListCellDelegate(const TParamGrid& grid, QObject* parent);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

 private:
  bool IsListColumn(const QModelIndex& index) const;

  const TParamGrid& grid_;
};
