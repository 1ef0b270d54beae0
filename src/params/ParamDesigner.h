#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "params/ParamModel.h"
#include "platform/Dialogs.h"

// Captions of the design strip (UTF-8, convert with Hu()). The check box's caption has two
// blanks after "cellák".
inline constexpr const char* kUjParamCaptionUtf8 = "Új paraméter";
inline constexpr const char* kParamTorleseCaptionUtf8 = "Paraméter törlése";
inline constexpr const char* kPFelCaptionUtf8 = "Mozgatás felfelé";
inline constexpr const char* kPLeCaptionUtf8 = "Mozgatás lefelé";
inline constexpr const char* kCimekJavitasaCaptionUtf8 = "A címmezők javítása";
inline constexpr const char* kPModositasokMenteseCaptionUtf8 = "Szerkesztés befejezése";
inline constexpr const char* kCellEditingCaptionUtf8 = "A cellák  tartalma is szerkeszthető";
inline constexpr const char* kDeleteQuestionUtf8 = "Törölni fogja a kijelölt paramétert. Biztos benne?";

// For every grid row: whether its bytes (Cim .. Cim + Meret - 1) share an address with
// another row's. Rows of size 0 or less hold no byte and overlap nothing.
std::vector<bool> OverlappingRows(const TParamGrid& grid);

// The table designer: the design strip's handlers and in-place editing, over the model's
// grid and database. Every definition change reaches the file through the row-change rule
// (design mode); adding and deleting write a record and reload the grid from the table.
// The window shows the strip and the check marks through the hooks; unset hooks are
// skipped.
class TParamDesigner {
 public:
  TParamDesigner(TParamModel& model, TDialogs& dialogs);
  TParamDesigner(const TParamDesigner&) = delete;
  TParamDesigner& operator=(const TParamDesigner&) = delete;

  // The window's part of the modes: show the design strip (hide the connection group,
  // disable the device buttons) or the use-mode controls, checking or unchecking the menu
  // item. The model's DesignMode is set here.
  std::function<void()> OnEnterDesignMode;
  std::function<void()> OnEnterUseMode;
  // Sets chbCellEditing's check mark.
  std::function<void(bool ticked)> OnCellEditingBox;
  // The designer selected a row (-1: none, which the grid does not announce): bring it into
  // view.
  std::function<void(int row)> OnShowSelection;

  // Mode switches. EnterUseMode also clears chbCellEditing.
  void EnterDesignMode();
  void EnterUseMode();
  // After the menu item "A paramétertábla áttervezhető" toggled to `checked`.
  void menuEditableClick(bool checked);
  void PModositasokMenteseClick();

  void UjParamClick();
  void ParamTorleseClick();
  void PFelClick();
  void PLeClick();
  void CimekJavitasaClick();
  // Every column accepts in-place editing while the box is ticked.
  void chbCellEditingClick(bool ticked);
  void buttShowAllClick();

  // A finished in-place edit of a cell: written when the column accepts in-place editing
  // (the row-change rule then saves it), refused otherwise.
  bool EditCell(int col, int row, std::string text);

  // Whether the row's address range overlaps another row's; kept until the grid changes.
  bool AddressOverlaps(int row) const;

 private:
  void ClearCellEditing();
  // Reload from the table, set the columns up, sort by address.
  void ReloadSorted();
  void SelectRow(int row);
  void ShowError(const std::string& reason);

  TParamModel& model_;
  TDialogs& dialogs_;
  mutable std::vector<bool> overlaps_;
  mutable uint64_t overlapsRevision_ = 0;
  mutable bool overlapsKnown_ = false;
};
