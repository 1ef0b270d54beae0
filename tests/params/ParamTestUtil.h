#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/Bytes.h"
#include "params/ParamMessages.h"
#include "params/ParamModel.h"
#include "support/TempDir.h"

namespace paramtest {

// Keeps what the layer would have shown or logged, in order.
struct TRecordedMessages : TParamMessages {
  std::vector<std::string> log, info, errors;
  void LogToWindow(const std::string& text) override { log.push_back(text); }
  void ShowInfo(const std::string& text) override { info.push_back(text); }
  void ShowError(const std::string& text) override { errors.push_back(text); }
};

using TTempDir = TempDir;
using TRecord = std::map<std::string, std::string>;
using TFields = std::vector<std::pair<std::string, std::string>>;

// The table as another program sees it: fields by name, numbers in decimal, Booleans
// "True"/"False", NULL as "<null>".
inline std::string ValueText(const TFieldValue& f) {
  switch (f.Kind) {
    case TFieldValue::TKind::Null:
      return "<null>";
    case TFieldValue::TKind::Integer:
      return std::to_string(f.Int);
    case TFieldValue::TKind::Boolean:
      return f.Int ? "True" : "False";
    case TFieldValue::TKind::Real:
      return std::to_string(f.Real);
    case TFieldValue::TKind::Text:
      return f.Text;
  }
  return {};
}

// The table as another program would see it right now: a connection of its own.
inline std::vector<TRecord> ReadTable(const std::string& path) {
  TfDM dm;
  dm.DataSource = path;
  EXPECT_TRUE(dm.Connect()) << dm.LastError();
  EXPECT_TRUE(dm.OpenTable()) << dm.LastError();
  std::vector<TRecord> out;
  dm.ForEachRecord([&](const std::vector<TFieldValue>& rec) {
    TRecord r;
    for (size_t i = 0; i < rec.size(); ++i) r[dm.FieldNames()[i]] = ValueText(rec[i]);
    out.push_back(r);
  });
  return out;
}

inline void Exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
}

inline TFields Row(int cim, int meret, const std::string& tipus, const std::string& leiras,
                   const std::string& aktualis = "") {
  return {{"Cim", std::to_string(cim)}, {"Meret", std::to_string(meret)}, {"Tipus", tipus},
          {"Leiras", leiras},           {"Aktualis_ertek", aktualis},     {"Ugyfeljogosultsag", "False"}};
}

struct TTestRow {
  int64_t cim;
  int64_t meret;
  std::string tipus;
  std::string leiras;
  std::string aktualis;
};

// Appends rows to a grid built from ParamGridColumns, as the loader would (no
// notifications), then formats them.
inline void AddRows(TParamGrid& grid, const std::vector<TTestRow>& rows) {
  grid.BeginUpdate();
  for (const auto& r : rows) {
    const int i = grid.AddRow();
    grid.SetCellInt(colCim, i, r.cim);
    grid.SetCellInt(colMeret, i, r.meret);
    grid.SetCell(colTipus, i, r.tipus);
    grid.SetCell(colLeiras, i, r.leiras);
    grid.SetCell(colAktualis_ertek, i, r.aktualis);
  }
  grid.EndUpdate();
  for (int i = 0; i < grid.RowCount(); ++i) FormatParamRow(grid, i);
}

using testsupport::Bytes;

}  // namespace paramtest
