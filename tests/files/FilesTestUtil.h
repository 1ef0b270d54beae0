#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/ParamModel.h"
#include "params/uDM.h"
#include "params/ParamTestUtil.h"
#include "platform/Cp1250.h"
#include "support/TempDir.h"

namespace filestest {

using paramtest::Bytes;
using paramtest::TRecordedMessages;
using paramtest::TTestRow;

// A UTF-8 text with LF line ends as the file holds it: code page 1250, CR LF.
inline std::string FileText(const std::string& utf8) {
  std::string out;
  for (char c : Hu(utf8)) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A parameter database holding the rows' definitions (their current values are not
// stored).
inline void MakeDatabase(const std::string& path, const std::vector<TTestRow>& rows) {
  TfDM dm;
  dm.DataSource = path;
  ASSERT_TRUE(dm.CreateDatabase()) << dm.LastError();
  ASSERT_TRUE(dm.Connect()) << dm.LastError();
  ASSERT_TRUE(dm.OpenTable()) << dm.LastError();
  for (const auto& r : rows)
    ASSERT_TRUE(dm.Append({{"Cim", std::to_string(r.cim)},
                           {"Meret", std::to_string(r.meret)},
                           {"Tipus", r.tipus},
                           {"Leiras", r.leiras}}))
        << dm.LastError();
}

// The table as the main window holds it, with the row-change rule in place.
class FilesTest : public ::testing::Test {
 protected:
  FilesTest() : model(dm, messages) { model.BuildParamGridColumns(); }

  TParamGrid& grid() { return model.ParamGrid; }
  void Rows(const std::vector<TTestRow>& rows) {
    grid().ClearRows();
    paramtest::AddRows(grid(), rows);
  }
  std::vector<std::string> Column(int col) {
    std::vector<std::string> cells;
    for (int r = 0; r < grid().RowCount(); ++r) cells.push_back(grid().Cell(col, r));
    return cells;
  }

  TempDir dir;
  TfDM dm;
  TRecordedMessages messages;
  TParamModel model;
};

}  // namespace filestest
