/*
 * Keeps the parameter grid as plain data: a list of column descriptions and a list of rows, each
 * row a vector of cell texts as long as the column list, so adding or clearing columns touches
 * every row. Writes go through SetCell, which bumps the revision, tells the view per cell or per
 * batch, then calls OnChange with the old text reachable through PreviousCellText. Row reorders
 * (MoveRow, SortBy) build a permutation and hand it to ApplyOrder, which carries the selection
 * along. Update blocks and view batches are counters, so they nest and only the outermost end
 * reports.
 */
#include "params/ParamGrid.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace {

// Alphabetical order for code page 1250 text: letters compare by their base letter, case
// and accents aside, so that "Ábra" sorts among the A's rather than after "Z". Ties are
// broken by the raw bytes.
constexpr std::array<unsigned char, 256> MakeFold() {
  std::array<unsigned char, 256> f{};
  for (int b = 0; b < 256; ++b) f[b] = static_cast<unsigned char>(b);
  // ASCII lowercase maps onto uppercase (the two are 32 apart), so case is ignored for plain
  // letters; every other byte starts out mapped to itself.
  for (int b = 'a'; b <= 'z'; ++b) f[b] = static_cast<unsigned char>(b - 32);
  struct Pair {
    unsigned char byte;
    char base;
  };
  constexpr Pair accented[] = {
      {0x8A, 'S'}, {0x8C, 'S'}, {0x8D, 'T'}, {0x8E, 'Z'}, {0x8F, 'Z'}, {0x9A, 'S'}, {0x9C, 'S'}, {0x9D, 'T'},
      {0x9E, 'Z'}, {0x9F, 'Z'}, {0xA3, 'L'}, {0xA5, 'A'}, {0xAA, 'S'}, {0xAF, 'Z'}, {0xB3, 'L'}, {0xB9, 'A'},
      {0xBA, 'S'}, {0xBC, 'L'}, {0xBE, 'L'}, {0xBF, 'Z'}, {0xC0, 'R'}, {0xC1, 'A'}, {0xC2, 'A'}, {0xC3, 'A'},
      {0xC4, 'A'}, {0xC5, 'L'}, {0xC6, 'C'}, {0xC7, 'C'}, {0xC8, 'C'}, {0xC9, 'E'}, {0xCA, 'E'}, {0xCB, 'E'},
      {0xCC, 'E'}, {0xCD, 'I'}, {0xCE, 'I'}, {0xCF, 'D'}, {0xD0, 'D'}, {0xD1, 'N'}, {0xD2, 'N'}, {0xD3, 'O'},
      {0xD4, 'O'}, {0xD5, 'O'}, {0xD6, 'O'}, {0xD8, 'R'}, {0xD9, 'U'}, {0xDA, 'U'}, {0xDB, 'U'}, {0xDC, 'U'},
      {0xDD, 'Y'}, {0xDE, 'T'}, {0xDF, 'S'}, {0xE0, 'R'}, {0xE1, 'A'}, {0xE2, 'A'}, {0xE3, 'A'}, {0xE4, 'A'},
      {0xE5, 'L'}, {0xE6, 'C'}, {0xE7, 'C'}, {0xE8, 'C'}, {0xE9, 'E'}, {0xEA, 'E'}, {0xEB, 'E'}, {0xEC, 'E'},
      {0xED, 'I'}, {0xEE, 'I'}, {0xEF, 'D'}, {0xF0, 'D'}, {0xF1, 'N'}, {0xF2, 'N'}, {0xF3, 'O'}, {0xF4, 'O'},
      {0xF5, 'O'}, {0xF6, 'O'}, {0xF8, 'R'}, {0xF9, 'U'}, {0xFA, 'U'}, {0xFB, 'U'}, {0xFC, 'U'}, {0xFD, 'Y'},
      {0xFE, 'T'},
  };
  // Entries listed here override the identity mapping; bytes not listed keep their own value.
  for (const auto& p : accented) f[p.byte] = static_cast<unsigned char>(p.base);
  return f;
}

constexpr std::array<unsigned char, 256> kFold = MakeFold();

// Returns -1, 0 or 1. Example: "abc" against "ABD" stops at c and D, folded C < D, so -1; "abc"
// against "ABC" folds equal with equal length, and the raw bytes put "ABC" first, so 1.
int CompareText(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char fa = kFold[static_cast<unsigned char>(a[i])];
    const unsigned char fb = kFold[static_cast<unsigned char>(b[i])];
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  // A folded prefix sorts first: "ab" comes before "ABC".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

// Example: " +12 " trims to "12" and yields 12; "12abc" fails because from_chars stops before the
// end.
bool ParseCellInt(std::string_view text, int64_t& value) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  // A '+' is skipped here because from_chars accepts only '-'.
  if (b < e && text[b] == '+') ++b;
  if (b == e) return false;
  // Parsed aside: a text with a number at its head ("12abc") is no number and must not
  // leave that head behind in `value`.
  int64_t parsed = 0;
  auto [p, ec] = std::from_chars(text.data() + b, text.data() + e, parsed);
  // Values outside 64 bits come back as an error and fail too.
  if (ec != std::errc() || p != text.data() + e) return false;
  value = parsed;
  return true;
}

// Rows survive with no cells, so every row stays as long as the column list; the sort column and
// selected column are forgotten, but the selected row is kept.
void TParamGrid::ClearColumns() {
  BeforeReset();
  ++revision_;
  columns_.clear();
  for (auto& r : rows_) r.clear();
  sortColumn_ = -1;
  selectedCol_ = -1;
  AfterReset();
  LayoutChanged();
}

int TParamGrid::AddColumn(TGridColumn column) {
  BeforeReset();
  // The new column's display position equals its index, so it appears rightmost.
  column.Position = ColumnCount();
  ++revision_;
  columns_.push_back(std::move(column));
  // Every existing row gets an empty cell for the new column.
  for (auto& r : rows_) r.emplace_back();
  AfterReset();
  LayoutChanged();
  return ColumnCount() - 1;
}

int TParamGrid::ColumnIndex(std::string_view name) const {
  for (int i = 0; i < ColumnCount(); ++i)
    if (columns_[i].Name == name) return i;
  return -1;
}

// Used by the name-based accessors so that an unknown name throws instead of yielding -1.
int TParamGrid::CheckedColumn(std::string_view name) const {
  const int col = ColumnIndex(name);
  if (col < 0) throw std::out_of_range("no grid column " + std::string(name));
  return col;
}

void TParamGrid::CheckCell(int col, int row) const {
  if (col < 0 || col >= ColumnCount() || row < 0 || row >= RowCount())
    throw std::out_of_range("grid cell " + std::to_string(col) + "," + std::to_string(row));
}

void TParamGrid::SetColumnVisible(int col, bool visible) {
  columns_.at(col).Visible = visible;
  LayoutChanged();
}

void TParamGrid::SetColumnWidth(int col, int width) {
  columns_.at(col).Width = width;
  LayoutChanged();
}

void TParamGrid::SetColumnEditable(int col, bool editable) { columns_.at(col).Editable = editable; }
void TParamGrid::SetColumnSortable(int col, bool sortable) { columns_.at(col).Sortable = sortable; }
void TParamGrid::SetColumnLoadable(int col, bool loadable) { columns_.at(col).Loadable = loadable; }

void TParamGrid::SetColumnSortAscending(int col, bool ascending) {
  columns_.at(col).SortAscending = ascending;
  LayoutChanged();
}

// Positions are display order, separate from the index in columns_. Example with positions 0..3:
// moving the column at position 0 to 2 shifts the columns at 1 and 2 down to 0 and 1, then the
// moved one takes 2.
void TParamGrid::MoveColumnTo(int col, int position) {
  TGridColumn& moved = columns_.at(col);
  // A target out of range goes to the nearest end rather than throwing; only col is checked.
  position = std::clamp(position, 0, ColumnCount() - 1);
  const int from = moved.Position;
  for (auto& c : columns_) {
    if (from < position && c.Position > from && c.Position <= position) --c.Position;
    if (position < from && c.Position >= position && c.Position < from) ++c.Position;
  }
  moved.Position = position;
  LayoutChanged();
}

int TParamGrid::AddRow() {
  BeforeReset();
  ++revision_;
  // The new row has one empty cell per column.
  rows_.emplace_back(columns_.size());
  AfterReset();
  return RowCount() - 1;
}

// The columns stay; the whole selection is cleared.
void TParamGrid::ClearRows() {
  BeforeReset();
  ++revision_;
  rows_.clear();
  selectedRow_ = -1;
  selectedCol_ = -1;
  AfterReset();
}

void TParamGrid::MoveRow(int from, int to) {
  // Both row indices are checked, through column 0.
  CheckCell(0, from);
  CheckCell(0, to);
  if (from == to) return;
  // Example with four rows, from 0 to 2: the identity [0,1,2,3] loses 0 and gets it back at index
  // 2, giving [1,2,0,3].
  std::vector<int> order(rows_.size());
  std::iota(order.begin(), order.end(), 0);
  const int moved = order[from];
  order.erase(order.begin() + from);
  order.insert(order.begin() + to, moved);
  BeforeReset();
  ApplyOrder(order);
  ++revision_;
  AfterReset();
}

const std::string& TParamGrid::Cell(int col, int row) const {
  CheckCell(col, row);
  return rows_[row][col];
}

const std::string& TParamGrid::Cell(std::string_view name, int row) const { return Cell(CheckedColumn(name), row); }

void TParamGrid::SetCell(int col, int row, std::string text) {
  CheckCell(col, row);
  // The old text is kept alive in this frame so that OnChange can read it through
  // PreviousCellText.
  std::string previous = std::exchange(rows_[row][col], std::move(text));
  ++revision_;
  // Inside an update block the revision still grows, but neither views nor the rule hear of the
  // write.
  if (updating_ > 0) return;
  ViewCellChanged(col, row);
  if (!OnChange) return;
  // The rule may write further cells; each sees its own previous text.
  struct TRestore {
    const std::string*& slot;
    const std::string* outer;
    ~TRestore() { slot = outer; }
  } restore{previous_, previous_};
  previous_ = &previous;
  OnChange(col, row);
}

// Outside OnChange this is an empty text.
const std::string& TParamGrid::PreviousCellText() const {
  static const std::string kNone;
  return previous_ ? *previous_ : kNone;
}

// Unlike SetCell it never calls OnChange, so a rule can call it without looping back into itself.
void TParamGrid::RestoreCell(int col, int row, std::string text) {
  CheckCell(col, row);
  rows_[row][col] = std::move(text);
  ++revision_;
  if (updating_ == 0) ViewCellChanged(col, row);
}

// Outside a batch the view hears of the cell at once; inside one, only the span of touched rows is
// widened.
void TParamGrid::ViewCellChanged(int col, int row) {
  if (viewBatch_ == 0) {
    if (OnViewCellChange) OnViewCellChange(col, row);
    return;
  }
  // Example: writes to rows 5, 2 and 7 leave first 2 and last 7.
  batchFirst_ = batchFirst_ < 0 ? row : std::min(batchFirst_, row);
  batchLast_ = std::max(batchLast_, row);
}

void TParamGrid::BeginViewBatch() { ++viewBatch_; }

void TParamGrid::EndViewBatch() {
  // An unmatched end is ignored, and nested batches report only when the outermost one ends.
  if (viewBatch_ == 0 || --viewBatch_ > 0) return;
  const int first = batchFirst_;
  // Rows may have gone while the batch ran.
  const int last = std::min(batchLast_, RowCount() - 1);
  batchFirst_ = batchLast_ = -1;
  // If every row has gone, last is -1 and nothing is reported.
  if (first >= 0 && first <= last && OnViewRowsChange) OnViewRowsChange(first, last);
}

void TParamGrid::SetCell(std::string_view name, int row, std::string text) {
  SetCell(CheckedColumn(name), row, std::move(text));
}

int64_t TParamGrid::CellInt(int col, int row) const {
  int64_t v = 0;
  // Any failing parse, overflow included, reads as 0.
  return ParseCellInt(Cell(col, row), v) ? v : 0;
}

int64_t TParamGrid::CellInt(std::string_view name, int row) const { return CellInt(CheckedColumn(name), row); }

void TParamGrid::SetCellInt(int col, int row, int64_t value) { SetCell(col, row, std::to_string(value)); }

// Only the exact text "True" counts as checked.
bool TParamGrid::CellChecked(int col, int row) const { return Cell(col, row) == kTrue; }

void TParamGrid::SetCellChecked(int col, int row, bool checked) { SetCell(col, row, checked ? kTrue : kFalse); }

void TParamGrid::BeginUpdate() {
  // Only the first BeginUpdate of a nest tells the views; BeforeReset and AfterReset stay silent
  // while the counter is above zero, so the whole block yields one reset pair.
  if (updating_++ == 0 && OnViewBeforeReset) OnViewBeforeReset();
}

void TParamGrid::EndUpdate() {
  // Extra EndUpdate calls at zero are ignored.
  if (updating_ > 0 && --updating_ == 0 && OnViewAfterReset) OnViewAfterReset();
}

void TParamGrid::BeforeReset() {
  if (updating_ == 0 && OnViewBeforeReset) OnViewBeforeReset();
}

void TParamGrid::AfterReset() {
  if (updating_ == 0 && OnViewAfterReset) OnViewAfterReset();
}

void TParamGrid::LayoutChanged() {
  if (OnViewLayoutChange) OnViewLayoutChange();
}

// order[i] is the old index of the row that goes to position i; rows are moved out of rows_, so
// each index must appear exactly once. The selected row's new index is found on the way, or -1 if
// it is not in order.
void TParamGrid::ApplyOrder(const std::vector<int>& order) {
  std::vector<std::vector<std::string>> sorted;
  sorted.reserve(rows_.size());
  int newSelected = -1;
  for (size_t i = 0; i < order.size(); ++i) {
    sorted.push_back(std::move(rows_[order[i]]));
    if (order[i] == selectedRow_) newSelected = static_cast<int>(i);
  }
  rows_ = std::move(sorted);
  selectedRow_ = newSelected;
}

void TParamGrid::SortBy(int col, bool ascending) {
  const TGridColumn& c = columns_.at(col);
  const int n = RowCount();
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  if (c.Kind == TColumnKind::Number || c.Kind == TColumnKind::CheckBox) {
    // Keys are computed once per row so that comparisons do not reparse text; check boxes become 0
    // or 1.
    std::vector<int64_t> keys(n);
    for (int r = 0; r < n; ++r)
      keys[r] = c.Kind == TColumnKind::Number ? CellInt(col, r) : static_cast<int64_t>(CellChecked(col, r));
    // Descending swaps the operands instead of negating the result, so equal rows keep their
    // current order in both directions.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return ascending ? keys[a] < keys[b] : keys[b] < keys[a]; });
  } else {
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const int cmp = CompareText(rows_[a][col], rows_[b][col]);
      return ascending ? cmp < 0 : cmp > 0;
    });
  }
  // The sort column and direction are recorded even when no row moves.
  sortColumn_ = col;
  columns_[col].SortAscending = ascending;
  // An identity permutation means the rows are already in order.
  if (std::is_sorted(order.begin(), order.end())) {
    // Already in order (a conversion sorts by address before every pass): nothing for a
    // view to lay out again but the sort mark.
    LayoutChanged();
    return;
  }
  BeforeReset();
  ApplyOrder(order);
  ++revision_;
  AfterReset();
}

void TParamGrid::SelectCell(int col, int row) {
  // Clearing raises no OnSelectCell, and the column argument is ignored.
  if (row < 0) {
    selectedRow_ = -1;
    selectedCol_ = -1;
    return;
  }
  CheckCell(col, row);
  selectedRow_ = row;
  selectedCol_ = col;
  if (OnSelectCell) OnSelectCell(col, row);
}

void TParamGrid::SetVisible(bool visible) {
  visible_ = visible;
  LayoutChanged();
}
