/*
 * Connects the parameter table to the grid. LoadGridFromTable copies records into grid rows inside
 * one update block, and FormatParamRow derives two display columns from a row's value, size and
 * type. TParamModel installs ParamGridChange as the grid's OnChange rule; the rule reformats rows,
 * fills the size from the type and, in design mode, saves stored columns through SaveCell, which
 * puts the cell back and reports once per TSaveScope when saving fails. OpenDatabase runs the full
 * reset sequence, with every failure caught by one handler.
 */
#include "params/ParamModel.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "params/ByteText.h"
#include "params/ParamRecordRules.h"
#include "platform/Cp1250.h"

namespace {

std::string FieldText(const TFieldValue& f, TColumnKind kind) {
  using K = TFieldValue::TKind;
  // Check box columns accept integer, boolean or real values and the texts "True" and "1";
  // anything else, null included, is unchecked.
  if (kind == TColumnKind::CheckBox) {
    bool on = false;
    if (f.Kind == K::Integer || f.Kind == K::Boolean) on = f.Int != 0;
    if (f.Kind == K::Real) on = f.Real != 0;
    if (f.Kind == K::Text) on = f.Text == TParamGrid::kTrue || f.Text == "1";
    return on ? TParamGrid::kTrue : TParamGrid::kFalse;
  }
  switch (f.Kind) {
    case K::Integer:
      return std::to_string(f.Int);
    case K::Boolean:
      return f.Int != 0 ? TParamGrid::kTrue : TParamGrid::kFalse;
    case K::Real: {
      // Locale-free, as the file holds it.
      char buf[64];
      // Example: 0.5 becomes "0.5" whatever the locale, with at most 15 significant digits.
      return std::string(buf, std::to_chars(buf, buf + sizeof buf, f.Real, std::chars_format::general, 15).ptr);
    }
    case K::Text:
      return f.Text;
    // Null, like any unhandled kind, gives an empty cell.
    case K::Null:
      break;
  }
  return {};
}

// Failures inside OpenDatabase travel as exceptions to its one handler, like those of the
// window's hooks.
[[noreturn]] void Throw(const std::string& text) { throw std::runtime_error(text); }

}  // namespace

bool LoadGridFromTable(TfDM& dm, TParamGrid& grid) {
  grid.BeginUpdate();
  // Cleared inside the update block, so views get one reset for the whole load.
  grid.ClearRows();
  if (grid.ColumnCount() == 0) {
    for (const auto& name : dm.FieldNames()) {
      TGridColumn c;
      c.Name = name;
      c.Header = Utf8ToCp1250(name);
      grid.AddColumn(std::move(c));
    }
  }
  // Field k goes to the k-th loadable column; surplus fields or columns are dropped by the min
  // below.
  std::vector<int> loadable;
  for (int c = 0; c < grid.ColumnCount(); ++c)
    if (grid.Column(c).Loadable) loadable.push_back(c);
  const bool ok = dm.ForEachRecord([&](const std::vector<TFieldValue>& record) {
    const int row = grid.AddRow();
    const size_t n = std::min(record.size(), loadable.size());
    for (size_t k = 0; k < n; ++k) grid.SetCell(loadable[k], row, FieldText(record[k], grid.Column(loadable[k]).Kind));
  });
  // Reached even when reading stops early, so the update counter always returns to zero.
  grid.EndUpdate();
  return ok;
}

void FormatParamRow(TParamGrid& grid, int row) {
  const int akt = grid.ColumnIndex("Aktualis_ertek");
  const int meret = grid.ColumnIndex("Meret");
  const int tipus = grid.ColumnIndex("Tipus");
  const int bajtok = grid.ColumnIndex("Bajtok_erteke");
  const int beall = grid.ColumnIndex("Beallitott_ertek");
  if (akt < 0 || meret < 0 || tipus < 0 || bajtok < 0 || beall < 0) return;
  const std::string v = grid.Cell(akt, row);
  // Example: an empty or non-numeric size reads as 0, and "5000000" is cut to 1048576.
  const int n = static_cast<int>(std::clamp<int64_t>(grid.CellInt(meret, row), -1, 1 << 20));
  const std::string t = grid.Cell(tipus, row);
  // These writes raise OnChange for two columns that IsStoredColumn rejects and that are not
  // Aktualis_ertek, so they neither save nor reformat again.
  grid.SetCell(bajtok, row, FormatBytesColumn(v, n));
  grid.SetCell(beall, row, FormatValueColumn(v, n, t));
}

TParamModel::TParamModel(TfDM& dm, TParamMessages& messages)
    : dm_(dm), messages_(messages), databaseLabel_(Hu("<nincs adatbázis megnyitva>")) {
  // The model cannot be copied, so the captured this stays the grid's owner.
  ParamGrid.OnChange = [this](int col, int row) { ParamGridChange(col, row); };
}

void TParamModel::SetDatabaseLabel(const std::string& text) {
  databaseLabel_ = text;
  if (OnDatabaseLabelChange) OnDatabaseLabelChange();
}

void TParamModel::BuildParamGridColumns(const TColumnTextWidth& measure) {
  ParamGrid.ClearColumns();
  for (const auto& def : ParamGridColumns()) {
    TGridColumn c;
    c.Name = std::string(def.Name);
    c.Header = Hu(def.HeaderUtf8);
    c.Kind = def.Kind;
    c.Visible = def.Shown;
    c.Width = StartingColumnWidth(def, measure);
    if (def.Kind == TColumnKind::List) c.Items.assign(ParamTypeNames().begin(), ParamTypeNames().end());
    ParamGrid.AddColumn(std::move(c));
  }
  SetupParamGridColumns();
}

void TParamModel::SetupParamGridColumns() {
  for (int c = 0; c < ParamGrid.ColumnCount(); ++c) {
    const std::string& name = ParamGrid.Column(c).Name;
    const bool known = std::any_of(ParamGridColumns().begin(), ParamGridColumns().end(),
                                   [&](const TParamGridColumnDef& d) { return d.Name == name; });
    // Columns not in the fixed list, such as those made from table field names, keep their flags.
    if (!known) continue;
    ParamGrid.SetColumnEditable(c, true);
    ParamGrid.SetColumnSortable(c, true);
    ParamGrid.SetColumnLoadable(c, true);
  }
  for (int r = 0; r < ParamGrid.RowCount(); ++r) FormatParamRow(ParamGrid, r);
  const int beall = ParamGrid.ColumnIndex("Beallitott_ertek");
  // A cell is selected only when there are rows.
  if (ParamGrid.RowCount() > 0 && beall >= 0) ParamGrid.SelectCell(beall, 0);
}

bool TParamModel::CreateDatabase() {
  if (dm_.CreateDatabase()) return true;
  messages_.ShowError(Hu("Hiba történt az adatbázis létrehozásakor: ") + dm_.LastError());
  return false;
}

bool TParamModel::OpenDatabase(const std::string& path) {
  try {
    // The link is closed and the open flag cleared first, so a failure anywhere below leaves no
    // open state.
    if (OnCloseLink) OnCloseLink();
    databaseOpen_ = false;
    databasePath_ = path;
    messages_.LogToWindow(Hu("Adatbázis megnyitása: ") + Utf8ToCp1250(path));

    ParamGrid.SetVisible(false);
    // The table is closed before the rows are cleared and the connection dropped.
    dm_.CloseTable();
    ParamGrid.ClearRows();
    dm_.Disconnect();

    dm_.DataSource = path;
    std::error_code ec;
    // The error_code overload turns a failed check into false rather than a throw, so an
    // unreadable path is treated as missing; CreateDatabase shows its own error, so this return
    // skips the handler.
    if (!std::filesystem::is_regular_file(path, ec) && !CreateDatabase()) return false;

    if (!dm_.Connect()) Throw(dm_.LastError());
    // The label changes only after the connection succeeds.
    SetDatabaseLabel(Utf8ToCp1250(path));

    if (!dm_.OpenTable()) Throw(dm_.LastError());
    if (!LoadGridFromTable(dm_, ParamGrid)) Throw(dm_.LastError());
    SetupParamGridColumns();

    if (LoadConnectionList) LoadConnectionList(databasePath_);
    // Use mode is entered before the image is cleared and the rows are sorted by address.
    DesignMode = false;
    if (OnEnterUseMode) OnEnterUseMode();

    // The stored current values are not the device's; every row starts from zero bytes.
    ClearImage();

    const int cim = ParamGrid.ColumnIndex("Cim");
    if (cim >= 0) ParamGrid.SortBy(cim, true);
    ParamGrid.SetVisible(true);

    // Set only after every step has succeeded.
    databaseOpen_ = true;
    if (OnDesignMenuEnable) OnDesignMenuEnable(true);
    return true;
  } catch (const std::exception& e) {
    messages_.ShowError(Hu("Hiba történt: ") + e.what());
    return false;
  }
}

bool TParamModel::Reload() {
  // Unlike OpenDatabase this leaves column setup and sorting to the caller.
  if (LoadGridFromTable(dm_, ParamGrid)) return true;
  messages_.ShowError(Hu("Hiba történt: ") + dm_.LastError());
  return false;
}

TParamModel::TSaveScope::TSaveScope(TParamModel& model) : model_(model) { ++model_.saveScopes_; }

TParamModel::TSaveScope::~TSaveScope() {
  // Only the end of the outermost scope lets the next failure be shown.
  if (--model_.saveScopes_ == 0) model_.saveFailureShown_ = false;
}

void TParamModel::ParamGridChange(int col, int row) {
  // The scope also covers the nested change raised when the type fills Meret, so both saves give
  // at most one message.
  const TSaveScope scope(*this);
  const std::string name = ParamGrid.Column(col).Name;
  if (name == "Aktualis_ertek") FormatParamRow(ParamGrid, row);
  if (name == "Tipus") {
    const int size = SizeForTypeText(ParamGrid.Cell(col, row));
    const int meret = ParamGrid.ColumnIndex("Meret");
    // A non-positive size leaves Meret alone; the write raises this rule again for Meret.
    if (size > 0 && meret >= 0) ParamGrid.SetCellInt(meret, row, size);
  }
  // Only changes to stored columns, in design mode, with the table open, are saved.
  if (!DesignMode || !IsStoredColumn(name) || !dm_.TableOpen()) return;
  SaveCell(col, row);
}

// A change that does not reach the file is never left looking saved: the user is told why,
// and the cell goes back to what the file holds (or, when the record is gone, to what the
// cell held before).
void TParamModel::SaveCell(int col, int row) {
  const std::string& name = ParamGrid.Column(col).Name;
  const std::string previous = ParamGrid.PreviousCellText();
  const int idCol = ParamGrid.ColumnIndex("Param_ID");
  int64_t id = 0;
  // A missing or non-numeric ID counts as no record.
  const bool identified = idCol >= 0 && ParseCellInt(ParamGrid.Cell(idCol, row), id);
  if (identified && dm_.Locate(id) && dm_.SetField(name, ParamGrid.Cell(col, row))) return;

  std::string reason = dm_.LastError();
  // When the data module gave no reason, the message names the row's ID.
  if (reason.empty())
    reason = Hu("A sorhoz (azonosító: ") + (idCol >= 0 ? ParamGrid.Cell(idCol, row) : std::string()) +
             Hu(") nem tartozik rekord a paramétertáblában, a változás nem menthető.");
  TFieldValue stored;
  const bool recordThere = identified && dm_.Locate(id) && dm_.CurrentField(name, stored);
  // RestoreCell raises no OnChange, so the rollback cannot trigger another save.
  ParamGrid.RestoreCell(col, row, recordThere ? FieldText(stored, ParamGrid.Column(col).Kind) : previous);
  if (saveFailureShown_) return;
  saveFailureShown_ = true;
  messages_.ShowError(Hu("Hiba történt: ") + reason);
}
