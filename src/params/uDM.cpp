/*
 * Keeps one SQLite connection to the parameter database and works on its "Parameterek" table
 * through a current record, held as a rowid. CreateDatabase makes a new file with the table and
 * closes it again; Connect opens an existing file, OpenTable checks the table's columns and
 * settles on the first record, and the field, append, delete and refresh methods then act on the
 * current record. Statements are prepared once per SQL text and reused until Disconnect. Every
 * failure stores a message in code page 1250 in lastError_ and returns false, and texts cross
 * between code page 1250 and the UTF-8 of the file.
 */
#include "params/uDM.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "params/JetReader.h"
#include "params/ParamGrid.h"
#include "platform/Cp1250.h"

namespace {

// The table as a new database receives it: the thirteen fields in the order the grid
// takes them by position.
constexpr const char* kCreateTableSql =
    "CREATE TABLE \"Parameterek\" ("
    "\"Param_ID\" INTEGER PRIMARY KEY AUTOINCREMENT, "
    "\"Cim\" INTEGER, "
    "\"Kategoria\" VARCHAR(50), "
    "\"Leiras\" VARCHAR(50), "
    "\"Meret\" UNSIGNED SMALLINT, "
    "\"Elemmeret\" INTEGER, "
    "\"Tipus\" VARCHAR(50), "
    "\"Ugyfeljogosultsag\" BOOLEAN, "
    "\"Minimum\" VARCHAR(255), "
    "\"Maximum\" VARCHAR(255), "
    "\"Alapertek\" VARCHAR(255), "
    "\"Aktualis_ertek\" VARCHAR(255), "
    "\"Bitmezonevek\" TEXT)";

// Quotes an SQL identifier by doubling each double quote inside it, so a"b becomes "a""b".
std::string Quoted(const std::string& name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q.push_back('"');
    q.push_back(c);
  }
  return q + "\"";
}

// Upper-cases byte by byte, so that SameName and the type tests below ignore case.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool SameName(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// "BOOL" may stand anywhere in the type, so "BOOLEAN" matches, but "BIT" and "YESNO" must be the
// whole type, so "BITFIELD" does not.
bool IsBooleanType(const std::string& declType) {
  const std::string t = Upper(declType);
  return t.find("BOOL") != std::string::npos || t == "BIT" || t == "YESNO";
}

// Any type containing "INT" is an integer, so "UNSIGNED SMALLINT" and "BIGINT" both count.
bool IsIntegerType(const std::string& declType) { return Upper(declType).find("INT") != std::string::npos; }

// Matches by prefix, so "FLOAT" and "DOUBLE PRECISION" count, as does "REAL".
bool IsRealType(const std::string& declType) {
  const std::string t = Upper(declType);
  return t.find("REAL") != std::string::npos || t.find("FLOA") != std::string::npos ||
         t.find("DOUB") != std::string::npos;
}

// The range an integer field accepts, from its declared type.
void IntegerRange(const std::string& declType, int64_t& lo, int64_t& hi) {
  // BIGINT is tested first, then TINYINT, then SMALLINT. TINYINT is 0..255 with or without
  // UNSIGNED. Anything else is 32-bit: "UNSIGNED SMALLINT" gives 0..65535, "INTEGER" gives
  // -2147483648..2147483647, and "UNSIGNED INTEGER" gives 0..4294967295.
  const std::string t = Upper(declType);
  const bool isUnsigned = t.find("UNSIGNED") != std::string::npos;
  if (t.find("BIGINT") != std::string::npos) {
    lo = std::numeric_limits<int64_t>::min();
    hi = std::numeric_limits<int64_t>::max();
  } else if (t.find("TINYINT") != std::string::npos) {
    lo = 0;
    hi = 255;
  } else if (t.find("SMALLINT") != std::string::npos) {
    lo = isUnsigned ? 0 : -32768;
    hi = isUnsigned ? 65535 : 32767;
  } else {
    lo = isUnsigned ? 0 : std::numeric_limits<int32_t>::min();
    hi = isUnsigned ? std::numeric_limits<uint32_t>::max() : std::numeric_limits<int32_t>::max();
  }
}

// A path as it appears inside the code-page-1250 messages.
std::string PathText(const std::string& path) { return Utf8ToCp1250(path); }

// The name handed to SQLite for a file-system path. A name beginning with "file:" would be
// read as a URI (another file, or options) and ":memory:" as no file at all: a relative path
// goes with "./" in front, which names the same file and is never taken for either.
std::string PlainFileName(const std::string& path) {
  // An absolute path passes through unchanged and "params.db" becomes "./params.db". An empty path
  // is also returned as it is.
  if (path.empty() || path.front() == '/') return path;
  return "./" + path;
}

// What a person can do about a failure, with the database engine's own reason.
std::string DescribeSqlite(int code, const std::string& reason, const std::string& path, bool creating) {
  // The mask reduces an extended result code to its primary one, so for example a busy-snapshot
  // code is reported as SQLITE_BUSY. creating picks the create wording over the open wording for
  // the permission-type codes.
  const std::string p = PathText(path);
  const std::string why = Utf8ToCp1250(reason);
  switch (code & 0xFF) {
    case SQLITE_NOTADB:
      // A file that is not SQLite is checked once more, so that an old Jet file gets its own
      // advice.
      if (JetFileKind(path) != TJetFileKind::jfNotJet)
        return Hu("A(z) \"") + p +
               Hu("\" régi, Jet 4.0 formátumú adatbázis, ezt a program nem tudja megnyitni. Válasszon "
                  "SQLite formátumú paraméter-adatbázist, vagy adjon meg egy még nem létező állománynevet, "
                  "és a program új, üres adatbázist hoz létre.");
      return Hu("A(z) \"") + p +
             Hu("\" állomány nem paraméter-adatbázis (nem SQLite-adatbázis). Válasszon egy másik állományt.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Hu("A(z) \"") + p +
             Hu("\" adatbázist egy másik program zárolja. Zárja be azt a programot, majd próbálja újra.");
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      if (creating)
        return Hu("A(z) \"") + p + Hu("\" állomány nem hozható létre (") + why +
               Hu("). Ellenőrizze, hogy a mappa létezik-e, és van-e hozzá írási jogosultsága.");
      return Hu("A(z) \"") + p + Hu("\" állomány nem nyitható meg (") + why +
             Hu("). Ellenőrizze, hogy létezik-e, és van-e hozzá olvasási jogosultsága.");
    case SQLITE_READONLY:
      return Hu("A(z) \"") + p +
             Hu("\" adatbázis csak olvasható, a változás nem menthető. Ellenőrizze az állomány írási jogát.");
    case SQLITE_CORRUPT:
      return Hu("A(z) \"") + p + Hu("\" adatbázis sérült (") + why + Hu("). Nyissa meg egy ép másolatát.");
    case SQLITE_FULL:
      return Hu("Nincs elég hely a lemezen a(z) \"") + p + Hu("\" adatbázis írásához.");
    default:
      return Hu("Adatbázishiba (") + p + "): " + why;
  }
}

// One column of the statement's current row, as the grid takes it.
void ReadFieldValue(sqlite3_stmt* st, int i, bool boolean, TFieldValue& f) {
  // Text is cleared and Kind is set on every path because ForEachRecord reuses the same value for
  // each row; Int and Real keep stale values when the column is not of their kind.
  f.Text.clear();
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
      f.Int = sqlite3_column_int64(st, i);
      f.Kind = boolean ? TFieldValue::TKind::Boolean : TFieldValue::TKind::Integer;
      break;
    case SQLITE_FLOAT:
      f.Real = sqlite3_column_double(st, i);
      f.Kind = TFieldValue::TKind::Real;
      break;
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      // The length, not the terminator: byte texts hold NUL characters.
      f.Text = Utf8ToCp1250(std::string_view(p, sqlite3_column_bytes(st, i)));
      f.Kind = TFieldValue::TKind::Text;
      break;
    }
    // A blob is copied byte for byte without conversion. A zero-length blob may come back as a
    // null pointer, hence the "" fallback.
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
      f.Text.assign(p ? p : "", sqlite3_column_bytes(st, i));
      f.Kind = TFieldValue::TKind::Text;
      break;
    }
    // SQLITE_NULL.
    default:
      f.Kind = TFieldValue::TKind::Null;
      break;
  }
}

}  // namespace

// Trailing slashes are stripped but a lone "/" is kept: "/opt/app/" gives "/opt/app/" plus the
// name, "/" gives "/" plus the name, and "" gives "./" plus the name.
std::string DefaultDatabasePath(const std::string& programDir) {
  std::string dir = programDir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return (dir.empty() ? std::string(".") : dir) + (dir == "/" ? "" : "/") + kDefaultDatabaseName;
}

TfDM::TfDM() = default;

// Finalizes the cached statements and closes the connection, so a TfDM leaves no open handle
// behind.
TfDM::~TfDM() { Disconnect(); }

// Returns false so callers can write return Fail(...) in one step.
bool TfDM::Fail(const std::string& text) {
  lastError_ = text;
  return false;
}

// Takes the connection's own message when one is open, else the generic text of the code, and
// always uses the open wording.
bool TfDM::FailSqlite(int code) {
  return Fail(DescribeSqlite(code, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code), DataSource, false));
}

// Refuses a folder and any existing path, makes the file itself, and writes the table into it. The
// handle is closed again on success, so the database is not connected by this call.
bool TfDM::CreateDatabase() {
  lastError_.clear();
  std::error_code ec;
  // The error_code overload does not throw; a path whose status cannot be read counts as neither
  // folder nor existing and is left to the exclusive open.
  const auto status = std::filesystem::status(DataSource, ec);
  if (std::filesystem::is_directory(status))
    return Fail(Hu("A(z) \"") + PathText(DataSource) + Hu("\" egy mappa; adjon meg egy állománynevet."));
  if (std::filesystem::exists(status))
    return Fail(Hu("A(z) \"") + PathText(DataSource) + Hu("\" állomány már létezik, nem írom felül."));

  // Made here, exclusively, so that nothing already at the path (a file that appeared
  // meanwhile, a link to elsewhere, even a dangling one) is written through or later removed.
  const int fd = ::open(DataSource.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST)
      return Fail(Hu("A(z) \"") + PathText(DataSource) + Hu("\" állomány már létezik, nem írom felül."));
    // Every other open failure is described as a create failure, with the system's reason text.
    return Fail(DescribeSqlite(SQLITE_CANTOPEN, std::strerror(errno), DataSource, true));
  }
  ::close(fd);

  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE, SQLite opens only the empty file made just above.
  int rc = sqlite3_open_v2(PlainFileName(DataSource).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, kCreateTableSql, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_close(db);
    return true;
  }
  // The reason is read before the close, since the message belongs to the handle.
  const std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  sqlite3_close(db);
  // A file without the table would only fail again at every later attempt; it is the file
  // made above, so removing it takes nothing of anybody's.
  std::filesystem::remove(DataSource, ec);
  return Fail(DescribeSqlite(rc, reason, DataSource, true));
}

// Disconnects first, so a reconnect drops the old statements and table state. The regular-file
// test turns a missing file or a folder into a plain message before SQLite is asked.
bool TfDM::Connect() {
  Disconnect();
  lastError_.clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(DataSource, ec))
    return Fail(Hu("A(z) \"") + PathText(DataSource) + Hu("\" állomány nem létezik."));
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(PlainFileName(DataSource).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    // Opening is lazy; reading the schema is what tells a database from any other file.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  }
  // sqlite3_open_v2 may hand back a handle even on failure, so it is closed here too; closing a
  // null handle does nothing.
  if (rc != SQLITE_OK) {
    const std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return Fail(DescribeSqlite(rc, reason, DataSource, false));
  }
  db_ = db;
  return true;
}

// Statements are finalized before the close, because sqlite3_close refuses a connection that still
// has unfinalized statements.
void TfDM::Disconnect() {
  CloseTable();
  for (auto& [sql, st] : statements_) sqlite3_finalize(st);
  statements_.clear();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

// Statements are cached by their exact SQL text and stay owned by the cache. A reused one is reset
// and its bindings cleared, so values bound for an earlier call cannot leak into this one. Returns
// null with lastError_ set on failure.
sqlite3_stmt* TfDM::Prepare(const std::string& sql) {
  if (!db_) {
    Fail(Hu("Nincs megnyitott adatbázis."));
    return nullptr;
  }
  auto it = statements_.find(sql);
  if (it != statements_.end()) {
    sqlite3_reset(it->second);
    sqlite3_clear_bindings(it->second);
    return it->second;
  }
  sqlite3_stmt* st = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr);
  if (rc != SQLITE_OK) {
    FailSqlite(rc);
    return nullptr;
  }
  statements_.emplace(sql, st);
  return st;
}

// For statements whose rows are not read: one step, then a reset so the cached statement is ready
// for reuse. A returned row counts as success.
bool TfDM::Step(sqlite3_stmt* st) {
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  return FailSqlite(rc);
}

// table_info returns one row per column, giving the name in column 1 and the declared type in
// column 2. The type is empty when none was declared.
bool TfDM::ReadColumns() {
  columns_.clear();
  fieldNames_.clear();
  if (!CheckIsTable()) return false;
  sqlite3_stmt* st = Prepare(std::string("PRAGMA table_info(") + Quoted(kParamTable) + ")");
  if (!st) return false;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    TColumnInfo c;
    c.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    const unsigned char* t = sqlite3_column_text(st, 2);
    c.declType = t ? reinterpret_cast<const char*>(t) : "";
    fieldNames_.push_back(c.name);
    columns_.push_back(std::move(c));
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return FailSqlite(rc);
  return CheckColumns();
}

bool TfDM::CheckIsTable() {
  // The name is matched without regard to case, against both tables and views.
  sqlite3_stmt* st = Prepare("SELECT type FROM sqlite_master WHERE name = ? COLLATE NOCASE AND type IN ('table', 'view')");
  if (!st) return false;
  sqlite3_bind_text(st, 1, kParamTable, -1, SQLITE_STATIC);
  const int rc = sqlite3_step(st);
  // The type text is copied before the reset, because the pointer from sqlite3_column_text is no
  // longer valid after it.
  const std::string type = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
  sqlite3_reset(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return FailSqlite(rc);
  if (rc == SQLITE_DONE)
    return Fail(Hu("A(z) \"") + PathText(DataSource) +
                Hu("\" adatbázisban nincs \"Parameterek\" tábla. Válasszon egy másik paraméter-adatbázist."));
  // A view may compute its rows without end (a recursive one never finishes) and cannot take
  // the designer's changes.
  if (type == "view")
    return Fail(Hu("A(z) \"") + PathText(DataSource) +
                Hu("\" adatbázisban a \"Parameterek\" nézet, nem tábla. Válasszon egy másik paraméter-adatbázist."));
  return true;
}

// The grid takes the fields by position, so the thirteen must stand first and in their
// order; further columns after them are kept out of the way.
bool TfDM::CheckColumns() {
  // Each of the thirteen expected names is looked up without regard to case. A name not found is
  // missing, and one found elsewhere is misplaced, reported with 1-based positions: "Cim" standing
  // third gives "Cim (3. oszlop, helyesen 2.)". Only the first thirteen actual columns are
  // searched for unknown names, so extra columns after them never fail the check.
  const auto& defs = ParamGridColumns();
  // The index of the last table column plus one gives the count of table columns.
  constexpr size_t kTableColumns = colBitmezonevek + 1;
  auto positionOf = [&](std::string_view name) -> size_t {
    for (size_t i = 0; i < columns_.size(); ++i)
      if (SameName(columns_[i].name, std::string(name))) return i;
    return std::string::npos;
  };
  std::string missing, misplaced, unknown;
  auto add = [](std::string& list, const std::string& item) { list += (list.empty() ? "" : ", ") + item; };
  for (size_t k = 0; k < kTableColumns; ++k) {
    const std::string expected(defs[k].Name);
    const size_t at = positionOf(expected);
    if (at == std::string::npos)
      add(missing, expected);
    else if (at != k)
      add(misplaced, expected + " (" + std::to_string(at + 1) + Hu(". oszlop, helyesen ") + std::to_string(k + 1) + ".)");
  }
  for (size_t i = 0; i < std::min(columns_.size(), kTableColumns); ++i) {
    const bool known = std::any_of(defs.begin(), defs.begin() + kTableColumns,
                                   [&](const TParamGridColumnDef& d) { return SameName(columns_[i].name, std::string(d.Name)); });
    if (!known) add(unknown, Hu("\"") + Utf8ToCp1250(columns_[i].name) + Hu("\""));
  }
  if (missing.empty() && misplaced.empty() && unknown.empty()) return true;
  std::string text = Hu("A(z) \"") + PathText(DataSource) + Hu("\" adatbázis \"Parameterek\" táblája nem a várt felépítésű.");
  if (!missing.empty()) text += Hu(" Hiányzó oszlopok: ") + missing + ".";
  if (!misplaced.empty()) text += Hu(" Nem a helyükön álló oszlopok: ") + misplaced + ".";
  if (!unknown.empty()) text += Hu(" Ismeretlen oszlopok a tizenhárom helyén: ") + unknown + ".";
  std::string order;
  for (size_t k = 0; k < kTableColumns; ++k) add(order, std::string(defs[k].Name));
  return Fail(text + Hu(" Az első tizenhárom oszlop sorrendben: ") + order + ".");
}

// Reads and checks the columns, proves the table readable with a count, then settles on position
// 0. For an empty table, this leaves the table open with no current record.
bool TfDM::OpenTable() {
  CloseTable();
  lastError_.clear();
  if (!ReadColumns()) return false;
  // The schema alone does not prove the table readable (another program may lock it).
  int64_t count = RecordCount();
  if (count < 0) return false;
  tableOpen_ = true;
  return GoToPosition(0);
}

// Leaves the connection and the statement cache as they are.
void TfDM::CloseTable() {
  tableOpen_ = false;
  hasCurrent_ = false;
  columns_.clear();
  fieldNames_.clear();
}

const TfDM::TColumnInfo* TfDM::FindColumn(const std::string& name) const {
  for (const auto& c : columns_)
    if (SameName(c.name, name)) return &c;
  return nullptr;
}

// Returns -1 on failure, with lastError_ set.
int64_t TfDM::RecordCount() {
  sqlite3_stmt* st = Prepare(std::string("SELECT count(*) FROM ") + Quoted(kParamTable));
  if (!st) return -1;
  const int rc = sqlite3_step(st);
  const int64_t n = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_reset(st);
  if (rc != SQLITE_ROW) FailSqlite(rc);
  return n;
}

// Walks every column of every row in rowid order. Booleans are recognised from the declared types
// of the result columns. One record vector is refilled for each row and passed by reference, so
// the callback must copy whatever it keeps.
bool TfDM::ForEachRecord(const std::function<void(const std::vector<TFieldValue>&)>& onRecord) {
  sqlite3_stmt* st = Prepare(std::string("SELECT * FROM ") + Quoted(kParamTable) + " ORDER BY rowid");
  if (!st) return false;
  const int n = sqlite3_column_count(st);
  std::vector<bool> boolean(n);
  for (int i = 0; i < n; ++i) {
    const char* t = sqlite3_column_decltype(st, i);
    boolean[i] = t && IsBooleanType(t);
  }
  std::vector<TFieldValue> record(n);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    for (int i = 0; i < n; ++i) ReadFieldValue(st, i, boolean[i], record[i]);
    onRecord(record);
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return FailSqlite(rc);
  return true;
}

// Converts the text by the column's declared type, testing boolean, then integer, then real. An
// empty text binds NULL for those three but an empty string for a text column. A boolean takes
// "TRUE", "1" or "-1" as 1. "70000" into an UNSIGNED SMALLINT column fails with the range
// 0..65535. Text is bound as UTF-8 with SQLITE_TRANSIENT, so SQLite copies it before the local
// string goes away.
bool TfDM::BindFromText(sqlite3_stmt* st, int index, const TColumnInfo& column, const std::string& text) {
  const std::string field = Utf8ToCp1250(column.name);
  if (IsBooleanType(column.declType)) {
    const std::string t = Upper(text);
    if (t.empty()) return sqlite3_bind_null(st, index) == SQLITE_OK;
    if (t == "TRUE" || t == "1" || t == "-1") return sqlite3_bind_int(st, index, 1) == SQLITE_OK;
    if (t == "FALSE" || t == "0") return sqlite3_bind_int(st, index, 0) == SQLITE_OK;
    return Fail(Hu("A(z) \"") + text + Hu("\" nem érvényes logikai érték a(z) ") + field + Hu(" mezőben."));
  }
  if (IsIntegerType(column.declType)) {
    if (text.empty()) return sqlite3_bind_null(st, index) == SQLITE_OK;
    int64_t v = 0, lo = 0, hi = 0;
    if (!ParseCellInt(text, v))
      return Fail(Hu("A(z) \"") + text + Hu("\" nem érvényes egész szám a(z) ") + field + Hu(" mezőben."));
    IntegerRange(column.declType, lo, hi);
    if (v < lo || v > hi)
      return Fail(Hu("A(z) ") + std::to_string(v) + Hu(" érték nem fér el a(z) ") + field + Hu(" mezőben (") +
                  std::to_string(lo) + ".." + std::to_string(hi) + ").");
    return sqlite3_bind_int64(st, index, v) == SQLITE_OK;
  }
  if (IsRealType(column.declType)) {
    if (text.empty()) return sqlite3_bind_null(st, index) == SQLITE_OK;
    // from_chars: a number in the file never depends on the user's locale.
    double v = 0;
    // from_chars rejects a leading '+', so it is skipped: "+1.5" reads as 1.5, while a lone "+"
    // leaves nothing to parse and fails.
    const char* from = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(from, text.data() + text.size(), v);
    if (end != text.data() + text.size() || ec != std::errc())
      return Fail(Hu("A(z) \"") + text + Hu("\" nem érvényes szám a(z) ") + field + Hu(" mezőben."));
    return sqlite3_bind_double(st, index, v) == SQLITE_OK;
  }
  const std::string utf8 = Cp1250ToUtf8(text);
  return sqlite3_bind_text(st, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

// Reads one integer from the first row. A missing row or a NULL value means not found, as with
// max(rowid) on an empty table. It also serves for counts and Param_ID.
bool TfDM::ReadRowid(sqlite3_stmt* st, int64_t& rowid, bool& found) {
  const int rc = sqlite3_step(st);
  found = rc == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL;
  if (found) rowid = sqlite3_column_int64(st, 0);
  sqlite3_reset(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return FailSqlite(rc);
  return true;
}

// The position is zero-based in rowid order; position 0 is the record with the smallest rowid.
bool TfDM::GoToPosition(int64_t position) {
  sqlite3_stmt* st =
      Prepare(std::string("SELECT rowid FROM ") + Quoted(kParamTable) + " ORDER BY rowid LIMIT 1 OFFSET ?");
  if (!st) return false;
  sqlite3_bind_int64(st, 1, position);
  return SettleOn(st);
}

// A position past the end falls back to the last record: with five records, position 7 gives the
// fifth. An empty table leaves no current record.
bool TfDM::SettleOn(sqlite3_stmt* st) {
  int64_t rowid = 0;
  bool found = false;
  if (!ReadRowid(st, rowid, found)) return false;
  if (!found) {
    // Past the end: the last record, if any.
    st = Prepare(std::string("SELECT max(rowid) FROM ") + Quoted(kParamTable));
    if (!st || !ReadRowid(st, rowid, found)) return false;
  }
  hasCurrent_ = found;
  current_ = rowid;
  return true;
}

// Finds the first record with this Param_ID. When none has it, returns false with lastError_ empty
// and the current record unchanged.
bool TfDM::Locate(int64_t paramId) {
  lastError_.clear();
  if (!tableOpen_) return Fail(Hu("A paramétertábla nincs megnyitva."));
  sqlite3_stmt* st = Prepare(std::string("SELECT rowid FROM ") + Quoted(kParamTable) +
                             " WHERE \"Param_ID\" = ? ORDER BY rowid LIMIT 1");
  if (!st) return false;
  sqlite3_bind_int64(st, 1, paramId);
  int64_t rowid = 0;
  bool found = false;
  if (!ReadRowid(st, rowid, found) || !found) return false;
  current_ = rowid;
  hasCurrent_ = true;
  return true;
}

// The UPDATE text names the column, so each column gets its own cached statement. The record is
// addressed by rowid, not by Param_ID.
bool TfDM::SetField(const std::string& fieldName, const std::string& text) {
  lastError_.clear();
  if (!tableOpen_ || !hasCurrent_) return Fail(Hu("Nincs kiválasztott rekord a paramétertáblában."));
  const TColumnInfo* column = FindColumn(fieldName);
  if (!column)
    return Fail(Hu("A paramétertáblában nincs \"") + Utf8ToCp1250(fieldName) + Hu("\" nevű mező."));
  sqlite3_stmt* st =
      Prepare(std::string("UPDATE ") + Quoted(kParamTable) + " SET " + Quoted(column->name) + " = ? WHERE rowid = ?");
  if (!st) return false;
  if (!BindFromText(st, 1, *column, text)) return false;
  sqlite3_bind_int64(st, 2, current_);
  if (!Step(st)) return false;
  // Another program may have deleted the record since it was located.
  if (sqlite3_changes(db_) == 0) return Fail(RecordGoneText());
  return true;
}

// value is filled only when the record is still there.
bool TfDM::CurrentField(const std::string& fieldName, TFieldValue& value) {
  lastError_.clear();
  if (!tableOpen_ || !hasCurrent_) return Fail(Hu("Nincs kiválasztott rekord a paramétertáblában."));
  const TColumnInfo* column = FindColumn(fieldName);
  if (!column)
    return Fail(Hu("A paramétertáblában nincs \"") + Utf8ToCp1250(fieldName) + Hu("\" nevű mező."));
  sqlite3_stmt* st =
      Prepare(std::string("SELECT ") + Quoted(column->name) + " FROM " + Quoted(kParamTable) + " WHERE rowid = ?");
  if (!st) return false;
  sqlite3_bind_int64(st, 1, current_);
  const int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) ReadFieldValue(st, 0, IsBooleanType(column->declType), value);
  sqlite3_reset(st);
  if (rc == SQLITE_DONE) return Fail(RecordGoneText());
  if (rc != SQLITE_ROW) return FailSqlite(rc);
  return true;
}

std::string TfDM::RecordGoneText() const {
  return Hu("A paraméter rekordja már nincs meg a(z) \"") + PathText(DataSource) +
         Hu("\" adatbázisban (egy másik program törölhette).");
}

// Every name is resolved before anything is written, so an unknown field writes nothing. An empty
// list inserts a row of defaults. The new row becomes the current record, and its Param_ID is read
// back only when asked for.
bool TfDM::Append(const std::vector<std::pair<std::string, std::string>>& fields, int64_t* newParamId) {
  lastError_.clear();
  if (!tableOpen_) return Fail(Hu("A paramétertábla nincs megnyitva."));
  std::vector<const TColumnInfo*> columns;
  std::string names, marks;
  for (const auto& [name, text] : fields) {
    const TColumnInfo* c = FindColumn(name);
    if (!c) return Fail(Hu("A paramétertáblában nincs \"") + Utf8ToCp1250(name) + Hu("\" nevű mező."));
    columns.push_back(c);
    names += (names.empty() ? "" : ", ") + Quoted(c->name);
    marks += marks.empty() ? "?" : ", ?";
  }
  const std::string sql = "INSERT INTO " + Quoted(kParamTable) +
                          (fields.empty() ? std::string(" DEFAULT VALUES") : " (" + names + ") VALUES (" + marks + ")");
  sqlite3_stmt* st = Prepare(sql);
  if (!st) return false;
  for (size_t i = 0; i < fields.size(); ++i)
    if (!BindFromText(st, static_cast<int>(i) + 1, *columns[i], fields[i].second)) return false;
  if (!Step(st)) return false;
  current_ = sqlite3_last_insert_rowid(db_);
  hasCurrent_ = true;
  if (!newParamId) return true;
  return CurrentParamID(*newParamId);
}

// Refuses to nest transactions, because SQLite has no nested BEGIN.
bool TfDM::BeginTransaction() {
  lastError_.clear();
  if (!db_) return Fail(Hu("Nincs megnyitott adatbázis."));
  if (InTransaction()) return Fail(Hu("Az adatbázisban már folyamatban van egy módosítássorozat."));
  // IMMEDIATE takes the write lock at once: a file another program is writing is reported
  // before the first write rather than at the commit.
  const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  return rc == SQLITE_OK || FailSqlite(rc);
}

// The commit's own message is saved, rolled back around, and returned as the failure.
bool TfDM::CommitTransaction() {
  lastError_.clear();
  if (!InTransaction()) return Fail(Hu("Az adatbázisban nincs folyamatban módosítássorozat."));
  const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return true;
  FailSqlite(rc);
  // A commit that did not happen must not stay pending for a later one to carry through.
  const std::string error = lastError_;
  RollbackTransaction();
  return Fail(error);
}

void TfDM::RollbackTransaction() {
  if (InTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// A connection outside autocommit mode has a transaction open.
bool TfDM::InTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

// After the delete, the record with the next larger rowid becomes current. If there is none, the
// last record does, and if the table is now empty there is no current record.
bool TfDM::DeleteCurrent() {
  lastError_.clear();
  if (!tableOpen_ || !hasCurrent_) return Fail(Hu("Nincs kiválasztott rekord a paramétertáblában."));
  sqlite3_stmt* st = Prepare(std::string("DELETE FROM ") + Quoted(kParamTable) + " WHERE rowid = ?");
  if (!st) return false;
  sqlite3_bind_int64(st, 1, current_);
  if (!Step(st)) return false;
  st = Prepare(std::string("SELECT rowid FROM ") + Quoted(kParamTable) + " WHERE rowid > ? ORDER BY rowid LIMIT 1");
  if (!st) return false;
  sqlite3_bind_int64(st, 1, current_);
  return SettleOn(st);
}

// A NULL Param_ID reads as not found.
bool TfDM::CurrentParamID(int64_t& paramId) {
  lastError_.clear();
  if (!tableOpen_ || !hasCurrent_) return Fail(Hu("Nincs kiválasztott rekord a paramétertáblában."));
  sqlite3_stmt* st = Prepare(std::string("SELECT \"Param_ID\" FROM ") + Quoted(kParamTable) + " WHERE rowid = ?");
  if (!st) return false;
  sqlite3_bind_int64(st, 1, current_);
  bool found = false;
  if (!ReadRowid(st, paramId, found)) return false;
  if (!found) return Fail(Hu("Nincs kiválasztott rekord a paramétertáblában."));
  return true;
}

// The current record's position is the count of rows with a smaller rowid, and the record at that
// position is then current again. With rowids 1, 3 and 8 and 8 current, the position is 2. If 8
// has since been deleted, position 2 is past the end, so rowid 3 becomes current. With no current
// record, the position is 0.
bool TfDM::Refresh() {
  lastError_.clear();
  if (!tableOpen_) return Fail(Hu("A paramétertábla nincs megnyitva."));
  int64_t position = 0;
  if (hasCurrent_) {
    sqlite3_stmt* st = Prepare(std::string("SELECT count(*) FROM ") + Quoted(kParamTable) + " WHERE rowid < ?");
    if (!st) return false;
    sqlite3_bind_int64(st, 1, current_);
    bool found = false;
    if (!ReadRowid(st, position, found)) return false;
  }
  return GoToPosition(position);
}
