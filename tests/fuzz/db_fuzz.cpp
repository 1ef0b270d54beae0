// A parameter database whose records hold whatever the input says (any storage class, any
// bytes, malformed UTF-8 included), opened and loaded into the grid as the program does.
// It must open without an error, every record must become a row, numbers and texts must
// arrive unchanged, the display columns stay bounded, and a text the designer stores must
// read back byte for byte.

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "params/ByteText.h"
#include "params/ParamMessages.h"
#include "params/ParamModel.h"
#include "params/uDM.h"
#include "platform/Cp1250.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFields = 13;
// Enough records to sort and to overlap in the image, few enough to stay fast.
constexpr int kMaxRecords = 32;

struct Messages : TParamMessages {
  std::vector<std::string> errors;
  void LogToWindow(const std::string&) override {}
  void ShowInfo(const std::string&) override {}
  void ShowError(const std::string& text) override { errors.push_back(text); }
};

// How the input stores one field.
enum class StoredAs { Null, Integer, Real, Text, RawText, Blob };
constexpr int kStoredAsCount = 6;

struct Field {
  StoredAs kind = StoredAs::Null;
  int64_t integer = 0;
  double real = 0;
  std::string bytes;  // code page 1250 for Text, as stored otherwise
};

// Reads fields off the input: a kind byte, then a length byte and that many bytes.
// Integers are sign-extended from up to eight little-endian bytes.
class FieldReader {
 public:
  explicit FieldReader(std::string_view input) : in_(input) {}
  bool AtEnd() const { return pos_ >= in_.size(); }

  Field Next() {
    Field f;
    f.kind = static_cast<StoredAs>(Byte() % kStoredAsCount);
    std::string bytes = Bytes(Byte());
    switch (f.kind) {
      case StoredAs::Integer: {
        bytes.resize(std::min<size_t>(bytes.size(), 8));
        uint64_t v = 0;
        for (size_t k = bytes.size(); k-- > 0;) v = v << 8 | static_cast<unsigned char>(bytes[k]);
        if (!bytes.empty() && bytes.size() < 8 && (bytes.back() & 0x80)) v |= ~uint64_t{0} << (8 * bytes.size());
        f.integer = static_cast<int64_t>(v);
        break;
      }
      case StoredAs::Real:
        bytes.resize(sizeof f.real);
        std::memcpy(&f.real, bytes.data(), sizeof f.real);
        break;
      default:
        f.bytes = std::move(bytes);
        break;
    }
    return f;
  }

 private:
  unsigned Byte() { return AtEnd() ? 0u : static_cast<unsigned char>(in_[pos_++]); }
  std::string Bytes(size_t n) {
    const std::string_view b = in_.substr(std::min(pos_, in_.size()), n);
    pos_ += b.size();
    return std::string(b);
  }

  std::string_view in_;
  size_t pos_ = 0;
};

bool Bind(sqlite3_stmt* st, int index, const Field& f) {
  switch (f.kind) {
    case StoredAs::Null:
      return sqlite3_bind_null(st, index) == SQLITE_OK;
    case StoredAs::Integer:
      return sqlite3_bind_int64(st, index, f.integer) == SQLITE_OK;
    case StoredAs::Real:
      return sqlite3_bind_double(st, index, f.real) == SQLITE_OK;
    case StoredAs::Text: {
      const std::string utf8 = Cp1250ToUtf8(f.bytes);
      return sqlite3_bind_text(st, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    case StoredAs::RawText:
      return sqlite3_bind_text(st, index, f.bytes.data(), static_cast<int>(f.bytes.size()), SQLITE_TRANSIENT) ==
             SQLITE_OK;
    case StoredAs::Blob:
      return sqlite3_bind_blob(st, index, f.bytes.data(), static_cast<int>(f.bytes.size()), SQLITE_TRANSIENT) ==
             SQLITE_OK;
  }
  return false;
}

using Records = std::map<int64_t, std::vector<Field>>;  // by Param_ID

// Writes the records another program might have left in the table; those the table itself
// refuses (a Param_ID that is no integer or is taken) are left out. Each record is its own
// transaction, since a refusal may roll back the one it is in.
Records Fill(const std::string& path, std::string_view input) {
  sqlite3* db = nullptr;
  FUZZ_CHECK(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  FUZZ_CHECK(sqlite3_prepare_v2(db, "INSERT INTO Parameterek VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st,
                                nullptr) == SQLITE_OK);
  Records records;
  FieldReader reader(input);
  for (int r = 0; r < kMaxRecords && !reader.AtEnd(); ++r) {
    std::vector<Field> fields;
    for (int k = 0; k < kFields; ++k) {
      fields.push_back(reader.Next());
      FUZZ_CHECK(Bind(st, k + 1, fields.back()));
    }
    if (sqlite3_step(st) == SQLITE_DONE) records.emplace(sqlite3_last_insert_rowid(db), std::move(fields));
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return records;
}

// Columns whose declared type gives them text affinity: whatever is stored reads as text.
bool IsTextField(int k) {
  return k == colKategoria || k == colLeiras || k == colTipus || (k >= colMinimum && k <= colBitmezonevek);
}

// The row of each Param_ID, and every row has one.
std::map<int64_t, int> RowsById(const TParamGrid& grid) {
  std::map<int64_t, int> rows;
  for (int r = 0; r < grid.RowCount(); ++r) {
    int64_t id = 0;
    FUZZ_CHECK(ParseCellInt(grid.Cell(colParam_ID, r), id));
    FUZZ_CHECK(rows.emplace(id, r).second);
  }
  return rows;
}

void CheckLoaded(const TParamGrid& grid, const Records& records) {
  FUZZ_CHECK(grid.RowCount() == static_cast<int>(records.size()));
  const std::map<int64_t, int> rows = RowsById(grid);
  for (const auto& [id, fields] : records) {
    const auto row = rows.find(id);
    FUZZ_CHECK(row != rows.end());
    for (int k = 1; k < kFields; ++k) {
      // The current value is the image's after opening.
      if (k == colAktualis_ertek) continue;
      const Field& f = fields[k];
      const std::string& cell = grid.Cell(k, row->second);
      if (k == colUgyfeljogosultsag) {
        FUZZ_CHECK(cell == TParamGrid::kTrue || cell == TParamGrid::kFalse);
        continue;
      }
      if (f.kind == StoredAs::Null) FUZZ_CHECK(cell.empty());
      if (f.kind == StoredAs::Integer) FUZZ_CHECK(cell == std::to_string(f.integer));
      if (f.kind == StoredAs::Text && IsTextField(k)) FUZZ_CHECK(cell == f.bytes);
      // No column converts a blob: its bytes are a byte text as they stand.
      if (f.kind == StoredAs::Blob) FUZZ_CHECK(cell == f.bytes);
    }
    FUZZ_CHECK(grid.Cell(colBeallitott_ertek, row->second).size() <= static_cast<size_t>(kMaxByteText));
    FUZZ_CHECK(grid.Cell(colBajtok_erteke, row->second).size() <= 4u * kMaxByteText);
  }
}

// The designer changes texts of the first row to bytes from the input; a reload gives them
// back exactly.
void CheckDesignerWrites(TParamModel& model, const Messages& messages, std::string_view input) {
  TParamGrid& grid = model.ParamGrid;
  if (grid.RowCount() == 0) return;
  const int64_t id = grid.CellInt(colParam_ID, 0);
  const std::vector<std::string> texts = fuzz::Split(input, '\xFF');
  const int columns[] = {colKategoria, colLeiras, colMinimum, colMaximum, colAlapertek, colBitmezonevek};
  model.DesignMode = true;
  for (size_t i = 0; i < std::size(columns); ++i) grid.SetCell(columns[i], 0, texts[i % texts.size()]);
  FUZZ_CHECK(messages.errors.empty());
  FUZZ_CHECK(model.Reload());
  const std::map<int64_t, int> rows = RowsById(grid);
  const auto row = rows.find(id);
  FUZZ_CHECK(row != rows.end());
  for (size_t i = 0; i < std::size(columns); ++i)
    FUZZ_CHECK(grid.Cell(columns[i], row->second) == texts[i % texts.size()]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::Input(data, size);
  const std::string path = (fuzz::ScratchDir() / "fuzz.mdb").string();
  std::error_code ec;
  fs::remove(path, ec);

  TfDM dm;
  dm.DataSource = path;
  FUZZ_CHECK(dm.CreateDatabase());
  const Records records = Fill(path, input);

  Messages messages;
  TParamModel model(dm, messages);
  model.BuildParamGridColumns();
  const bool opened = model.OpenDatabase(path);
  for (const std::string& e : messages.errors) std::fprintf(stderr, "error: %s\n", Cp1250ToUtf8(e).c_str());
  FUZZ_CHECK(opened && messages.errors.empty());
  CheckLoaded(model.ParamGrid, records);
  CheckDesignerWrites(model, messages, input);
  return 0;
}
