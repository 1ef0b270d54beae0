#pragma once

#include <QAbstractTableModel>
#include <QString>

#include "params/ValueEditors.h"

// The bit grid `bitfield` and the byte grid `bytearr` of the value editor as table models
// over the editor's rows: what a cell shows and whether it takes input come from
// TValueEditors, and an edit goes to its write-back.
class TEditorGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TEditorGridModel(TValueEditors& editors, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  void Reload();       // the rows were filled again
  void ModeChanged();  // editability changed

 signals:
  // A cell took an edit (a typed text or a tick).
  void cellEdited(const QModelIndex& index);

 protected:
  virtual int Rows() const = 0;
  virtual int Columns() const = 0;
  virtual QString Header(int col) const = 0;
  virtual bool IsCheckColumn(int col) const = 0;
  virtual QString Text(int row, int col) const = 0;  // for a check column: kTrue / kFalse
  virtual bool Editable(int row, int col) const = 0;
  virtual void Write(int row, int col, const std::string& text) = 0;

  TValueEditors& editors_;
};

class TBitFieldModel : public TEditorGridModel {
  Q_OBJECT

 public:
  using TEditorGridModel::TEditorGridModel;

 protected:
  int Rows() const override;
  int Columns() const override { return 4; }
  QString Header(int col) const override;
  bool IsCheckColumn(int col) const override;
  QString Text(int row, int col) const override;
  bool Editable(int row, int col) const override;
  void Write(int row, int col, const std::string& text) override;
};

class TByteArrModel : public TEditorGridModel {
  Q_OBJECT

 public:
  using TEditorGridModel::TEditorGridModel;

 protected:
  int Rows() const override;
  int Columns() const override { return 5; }
  QString Header(int col) const override;
  bool IsCheckColumn(int) const override { return false; }
  QString Text(int row, int col) const override;
  bool Editable(int row, int col) const override;
  void Write(int row, int col, const std::string& text) override;
};
