#pragma once

#include <QColor>
#include <QObject>
#include <array>
#include <string>

#include "params/ValueEditors.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTableView;
class QWidget;
class QAbstractItemModel;
class TBitFieldModel;
class TByteArrModel;
class TNumberEdit;

// The value editor's controls: the boxes and grids of the seven type tabs, built into the
// pages of the window's tab control, and the description memo under it. A thin view over
// TValueEditors: it shows the editor's state when the editor reports a change and hands
// every edit to the editor's write-backs. The window forwards the grid's cell selection to
// the editor (NextGrid1CellClick) and its mode switches (EnterDesignMode / EnterUseMode).
class TValueEditorsView : public QObject {
  Q_OBJECT

 public:
  // `tabs` gets the seven pages in type order where it has fewer (the last one hidden); the
  // pages it has must have no layout yet.
  TValueEditorsView(TValueEditors& editors, QTabWidget* tabs, QPlainTextEdit* memo, QObject* parent = nullptr);
  ~TValueEditorsView() override;

  QTabWidget* TypeTabs() const { return tabs_; }
  QWidget* Tab(TEditorTab tab) const { return pages_[static_cast<int>(tab)]; }
  TNumberEdit* NumberEdit(TNumberField field) const { return numbers_[static_cast<int>(field)]; }
  QLineEdit* StrEdit(TStrField field) const { return field == TStrField::str_def ? strDef_ : strAct_; }
  QTableView* BitField() const { return bitfield_; }
  QTableView* ByteArr() const { return bytearr_; }
  QPlainTextEdit* LeirasMemo() const { return memo_; }

  // The background of the current-value boxes and of the two grids, and of the definition
  // boxes (the button face).
  static QColor Cream();
  QColor Grey() const;

 private:
  void BuildNumberTab(QWidget* page, TEditorTab tab);
  void BuildStringTab(QWidget* page);
  QTableView* BuildGrid(QAbstractItemModel* model);
  void Show(TEditorPart part);
  void ShowTabs();
  void ShowNumbers();
  void ShowStrings();
  void ShowMode();

  TValueEditors& editors_;
  QTabWidget* tabs_;
  std::array<QWidget*, kEditorTabCount> pages_{};
  std::array<TNumberEdit*, kNumberFieldCount> numbers_{};
  QLineEdit* strDef_ = nullptr;
  QLineEdit* strAct_ = nullptr;
  QLabel* strActLabel_ = nullptr;
  int strActLimit_ = 0;  // the longest text typed into str_act; 0: no limit
  QTableView* bitfield_ = nullptr;
  QTableView* bytearr_ = nullptr;
  TBitFieldModel* bitModel_;
  TByteArrModel* byteModel_;
  QPlainTextEdit* memo_;
};
