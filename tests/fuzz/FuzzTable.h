#pragma once

// The main window's parameter model for the fuzz targets that load files into its grid.
// Its messages go nowhere: a target judges by what the grid holds afterwards, and a file
// the program refuses with a message is an ordinary outcome.

#include <functional>
#include <string>

#include "params/ParamMessages.h"
#include "params/ParamModel.h"
#include "params/uDM.h"

namespace fuzz {

struct SilentMessages : TParamMessages {
  void LogToWindow(const std::string&) override {}
  void ShowInfo(const std::string&) override {}
  void ShowError(const std::string&) override {}
};

struct GridTable {
  TfDM dm;
  SilentMessages messages;
  TParamModel model{dm, messages};

  // The grid's columns, then the rows `add` puts in, each formatted as the window shows it.
  explicit GridTable(const std::function<void(TParamGrid&)>& add) {
    model.BuildParamGridColumns();
    TParamGrid& grid = model.ParamGrid;
    grid.BeginUpdate();
    add(grid);
    grid.EndUpdate();
    for (int i = 0; i < grid.RowCount(); ++i) FormatParamRow(grid, i);
  }
};

}  // namespace fuzz
