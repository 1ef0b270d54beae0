#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <functional>
#include <optional>
#include <string>

class TParamGrid;

// The parameter grid as Qt sees it: a thin table model over the core's TParamGrid. Column
// k of the view is column k of the grid; the grid's layout (order, visibility, widths)
// reaches the view through LayoutChanged. While a comparison is shown, one more column
// follows the grid's own: it belongs to the view only, so the grid, its layout files and
// what the command line prints keep their columns.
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

  // The background of a cell, when it has its own (the address marking, the comparison's).
  std::function<std::optional<QColor>(int col, int row)> CellColoring;
  // A typed text the row's type cannot take, with the reason (code page 1250); the cell keeps
  // what it held.
  std::function<void(const std::string& reason)> EditRefused;

  // The column after the grid's own: shown with a caption, its cells from `cell`; nothing
  // changes while it is shown.
  void ShowExtraColumn(const QString& caption, std::function<QString(int row)> cell);
  void HideExtraColumn();
  bool ExtraColumnShown() const { return extraShown_; }
  // The extra column's index (the grid's column count).
  int ExtraColumn() const;
  // Every cell's text and background may have changed (a comparison came or went).
  void RefreshAll();

 signals:
  // The grid's column layout or visibility changed; the view follows it.
  void LayoutChanged();
  // A cell of the grid was written (outside an update block, which ends in a reset).
  void CellChanged(int col, int row);
  // Cells of these rows were written in one batch (a conversion of the image).
  void RowsChanged(int firstRow, int lastRow);

 private:
  // The cell colouring's colour, or none.
  QVariant Background(int col, int row) const;
  TParamGrid& grid_;
  bool extraShown_ = false;
  QString extraCaption_;
  std::function<QString(int row)> extraCell_;
};
