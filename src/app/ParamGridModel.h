#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <functional>
#include <optional>

class TParamGrid;

// The parameter grid as Qt sees it: a thin table model over the core's TParamGrid. Column
// k of the view is column k of the grid; the grid's layout (order, visibility, widths)
// reaches the view through LayoutChanged.
class TParamGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TParamGridModel(TParamGrid& grid, QObject* parent);
  ~TParamGridModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // The background of a cell, when it has its own (the address marking).
  std::function<std::optional<QColor>(int col, int row)> CellColoring;

 signals:
  // The grid's column layout or visibility changed; the view follows it.
  void LayoutChanged();

 private:
  TParamGrid& grid_;
};
