// The Jet reader over libmdb. libmdb hands out every value as a C string in a bound
// buffer, which ends a text at its first NUL character: a byte text such as the limit
// "\x00\x10" would arrive empty. Texts and memos are therefore taken from their stored
// bytes (where the library keeps them for the current row) and decoded here; numbers,
// Booleans and dates come from the library's strings.

// glib first: mdbtools.h includes it inside an extern "C" block.
#include <glib.h>
#include <mdbtools.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "params/JetReader.h"
#include "params/JetText.h"
#include "platform/Cp1250.h"

namespace {

// Any library column type not listed becomes jtOther, which Value hands out as the library's
// string.
TJetType TypeOf(int colType) {
  switch (colType) {
    case MDB_BOOL: return TJetType::jtBoolean;
    case MDB_BYTE: return TJetType::jtByte;
    case MDB_INT: return TJetType::jtInteger;
    case MDB_LONGINT: return TJetType::jtLongInteger;
    case MDB_MONEY: return TJetType::jtMoney;
    case MDB_FLOAT: return TJetType::jtSingle;
    case MDB_DOUBLE: return TJetType::jtDouble;
    case MDB_DATETIME: return TJetType::jtDateTime;
    case MDB_BINARY: return TJetType::jtBinary;
    case MDB_TEXT: return TJetType::jtText;
    case MDB_OLE: return TJetType::jtOle;
    case MDB_MEMO: return TJetType::jtMemo;
    case MDB_REPID: return TJetType::jtReplicationId;
    case MDB_NUMERIC: return TJetType::jtNumeric;
    default: return TJetType::jtOther;
  }
}

// Only ASCII letters compare case-insensitively, so "parameterek" finds "Parameterek", but
// accented letters must match byte for byte.
bool SameName(const std::string& a, const std::string& b) { return g_ascii_strcasecmp(a.c_str(), b.c_str()) == 0; }

// Keeps one libmdb handle open between Open and Close, along with the path for messages and the
// text of the last failure. ReadTable binds every column of a table and hands out one TJetValue
// per field for each fetched row.
class TMdbJetReader : public TJetReader {
 public:
  ~TMdbJetReader() override { Close(); }

  bool Open(const std::string& path) override {
    // Any handle from an earlier Open is released first, so the same reader can be opened again.
    Close();
    error_.clear();
    path_ = path;
    std::error_code ec;
    // The checks run from the cheapest up, so each kind of failure gets its own message before
    // libmdb sees the file; the error_code overload keeps a filesystem error from throwing.
    if (!std::filesystem::is_regular_file(path, ec))
      return Fail(Hu("A(z) \"") + PathText() + Hu("\" állomány nem létezik."));
    if (::access(path.c_str(), R_OK) != 0)
      return Fail(Hu("A(z) \"") + PathText() + Hu("\" állomány nem olvasható; nincs hozzá olvasási jog."));
    switch (JetFileKind(path)) {
      case TJetFileKind::jfNotJet:
        return Fail(Hu("A(z) \"") + PathText() + Hu("\" állomány nem Jet (Access) adatbázis."));
      case TJetFileKind::jfJet3:
        return Fail(Hu("A(z) \"") + PathText() +
                    Hu("\" Access 97 (Jet 3) formátumú adatbázis; csak Jet 4.0 (Access 2000) vagy újabb "
                       "formátumú adatbázis alakítható át."));
      case TJetFileKind::jfJet4:
      case TJetFileKind::jfAce:
        break;
    }
    mdb_ = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!mdb_) return Fail(Hu("A(z) \"") + PathText() + Hu("\" állomány nem olvasható Jet-adatbázisként."));
    // The library's default date format has a two-digit year.
    mdb_set_date_fmt(mdb_, "%Y-%m-%d %H:%M:%S");
    // Value reads a Boolean as true only when its text starts with '1'.
    mdb_set_boolean_fmt_numbers(mdb_);
    if (!mdb_read_catalog(mdb_, MDB_TABLE)) {
      // Closing leaves mdb_ null, so Tables and ReadTable find no table after a failed Open.
      Close();
      return Fail(Hu("A(z) \"") + PathText() + Hu("\" adatbázis táblajegyzéke nem olvasható; az állomány sérült."));
    }
    return true;
  }

  void Close() override {
    if (mdb_) mdb_close(mdb_);
    mdb_ = nullptr;
  }

  std::vector<std::string> Tables() override {
    std::vector<std::string> names;
    if (!mdb_) return names;
    for (unsigned i = 0; i < mdb_->num_catalog; ++i) {
      auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
      if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry)) names.emplace_back(entry->object_name);
    }
    return names;
  }

  bool ReadTable(const std::string& table, std::vector<TJetColumn>& columns,
                 const std::function<void(const std::vector<TJetValue>&)>& onRecord) override {
    error_.clear();
    columns.clear();
    MdbCatalogEntry* entry = Find(table);
    if (!entry)
      return Fail(Hu("A(z) \"") + PathText() + Hu("\" adatbázisban nincs \"") + Utf8ToCp1250(table) +
                  Hu("\" tábla."));
    MdbTableDef* def = mdb_read_table(entry);
    if (!def || !mdb_read_columns(def)) {
      // A definition read without its columns never reaches ReadRecords, so it is freed here.
      if (def) mdb_free_tabledef(def);
      return Fail(Hu("A(z) \"") + PathText() + Hu("\" adatbázis \"") + Utf8ToCp1250(table) +
                  Hu("\" táblájának szerkezete nem olvasható; az állomány sérült."));
    }
    const bool ok = ReadRecords(def, table, columns, onRecord);
    mdb_free_tabledef(def);
    return ok;
  }

  const std::string& LastError() const override { return error_; }

 private:
  // One bound column: the library writes each row's value text into buffer and its length into
  // len, so neither may move once bound.
  struct TBound {
    MdbColumn* col = nullptr;
    std::vector<char> buffer;
    int len = 0;
  };

  bool Fail(const std::string& text) {
    error_ = text;
    return false;
  }
  std::string PathText() const { return Utf8ToCp1250(path_); }

  MdbCatalogEntry* Find(const std::string& table) {
    if (!mdb_) return nullptr;
    for (unsigned i = 0; i < mdb_->num_catalog; ++i) {
      auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
      if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry) && SameName(entry->object_name, table))
        return entry;
    }
    return nullptr;
  }

  bool ReadRecords(MdbTableDef* def, const std::string& table, std::vector<TJetColumn>& columns,
                   const std::function<void(const std::vector<TJetValue>&)>& onRecord) {
    // Sized once before binding and never resized, because the library keeps the addresses of each
    // element's buffer and len.
    std::vector<TBound> bound(def->num_cols);
    for (unsigned i = 0; i < def->num_cols; ++i) {
      TBound& b = bound[i];
      b.col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
      // The buffer is zero-filled and one byte longer than bind_size, so a value of up to
      // bind_size bytes stays zero-terminated for strtoll.
      b.buffer.assign(mdb_->bind_size + 1, '\0');
      // Columns are numbered from 1 here.
      mdb_bind_column(def, static_cast<int>(i) + 1, b.buffer.data(), &b.len);
      // columns is filled in the same order as bound, so columns[i].Type describes bound[i] when
      // Value runs.
      columns.push_back({b.col->name, TypeOf(b.col->col_type), b.col->is_long_auto != 0});
    }
    mdb_rewind_table(def);
    // One record is reused for every row: each field is overwritten before onRecord sees it, and
    // onRecord must copy anything it keeps.
    std::vector<TJetValue> record(bound.size());
    unsigned delivered = 0;
    while (mdb_fetch_row(def)) {
      for (size_t i = 0; i < bound.size(); ++i) record[i] = Value(bound[i], columns[i].Type);
      onRecord(record);
      ++delivered;
    }
    // The library ends the scan silently on a page it cannot read.
    if (delivered < def->num_rows)
      return Fail(Hu("A(z) \"") + PathText() + Hu("\" adatbázis \"") + Utf8ToCp1250(table) + Hu("\" táblájából ") +
                  std::to_string(def->num_rows) + Hu(" rekordból csak ") + std::to_string(delivered) +
                  Hu(" olvasható; az állomány sérült."));
    return true;
  }

  // The stored bytes of the current row's value: in the data page for a text, behind the
  // memo's reference (in the row or on other pages) for a memo.
  std::string StoredText(TBound& b, TJetType type, bool& whole) {
    MdbColumn* col = b.col;
    if (col->cur_value_len <= 0) return {};
    const auto* page = reinterpret_cast<const char*>(mdb_->pg_buf);
    // A text's bytes lie inline in the library's current page buffer, at the value's start and
    // length.
    if (type == TJetType::jtText) return std::string(page + col->cur_value_start, col->cur_value_len);
    // A value too short to hold the memo reference yields no bytes.
    if (col->cur_value_len < MDB_MEMO_OVERHEAD) return {};
    char reference[MDB_MEMO_OVERHEAD];
    std::memcpy(reference, page + col->cur_value_start, MDB_MEMO_OVERHEAD);
    // The reference begins with the memo's length in its low 30 bits; e.g. 0x80000010 gives 16
    // expected bytes.
    const size_t expected = static_cast<size_t>(mdb_get_int32(reference, 0)) & 0x3FFFFFFF;
    std::string stored;
    // Each chunk is read into the column's bound buffer and appended from there, until a read
    // returns 0.
    for (size_t n = mdb_ole_read(mdb_, col, reference, mdb_->bind_size); n > 0;
         n = mdb_ole_read_next(mdb_, col, reference))
      stored.append(b.buffer.data(), n);
    // A memo whose chunks total more or fewer bytes than the reference states is marked
    // incomplete, but it is still handed out.
    if (stored.size() != expected) whole = false;
    return stored;
  }

  TJetValue Value(TBound& b, TJetType type) {
    TJetValue v;
    switch (type) {
      case TJetType::jtBoolean:
        v.Kind = TJetValue::TKind::Boolean;
        // Always of kind Boolean: a value with no text reads as false, never as Null.
        v.Int = b.len > 0 && b.buffer[0] == '1';
        return v;
      case TJetType::jtByte:
      case TJetType::jtInteger:
      case TJetType::jtLongInteger:
        // An empty bound value stays Null; otherwise the decimal text is parsed as a 64-bit
        // integer.
        if (b.len > 0) {
          v.Kind = TJetValue::TKind::Integer;
          v.Int = std::strtoll(b.buffer.data(), nullptr, 10);
        }
        return v;
      case TJetType::jtText:
      case TJetType::jtMemo: {
        // A zero-length text and a missing one look the same through the library.
        if (b.col->cur_value_len <= 0) return v;
        bool whole = true;
        const std::string stored = StoredText(b, type, whole);
        v.Kind = TJetValue::TKind::Text;
        v.Text = JetTextToUtf8(stored, v.Whole);
        // Whole stays true only when both the byte read and the decoding were complete.
        v.Whole = v.Whole && whole;
        return v;
      }
      case TJetType::jtBinary:
      case TJetType::jtOle:
        // Not texts; this reader does not hand them out.
        v.Kind = TJetValue::TKind::Text;
        // Whole false, with empty text, marks that the value's bytes were not carried over.
        v.Whole = false;
        return v;
      default:
        // Money, floats, dates, replication ids, decimals and unknown types come as the library's
        // formatted string of b.len bytes, with dates in the format set in Open.
        if (b.len > 0) {
          v.Kind = TJetValue::TKind::Text;
          v.Text.assign(b.buffer.data(), static_cast<size_t>(b.len));
        }
        return v;
    }
  }

  MdbHandle* mdb_ = nullptr;
  std::string path_;
  std::string error_;
};

}  // namespace

std::unique_ptr<TJetReader> MakeMdbJetReader() { return std::make_unique<TMdbJetReader>(); }
