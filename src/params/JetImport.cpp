/*
 * Converts the parameter table of a Jet database into a new database file and copies the Jet
 * file's companion INI beside it. The import refuses targets that already exist, opens the file
 * through the given reader and finds the table. It then reads every record into memory, mapping
 * columns by name and converting texts to code page 1250. Any mapping error or text problem ends
 * the import before anything is written. Only then are the database and the INI written under work
 * names and moved into place without replacing anything; a failure along the way removes what was
 * made.
 */
#include "params/JetImport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "params/ParamGridColumns.h"
#include "params/uDM.h"
#include "platform/Cp1250.h"
#include "platform/SafeFile.h"
#include "platform/UniqueFd.h"

namespace fs = std::filesystem;

namespace {

// The table's thirteen fields are the first columns of the grid.
constexpr int kTableColumns = colBitmezonevek + 1;
// Problems listed one by one in a message before the rest is only counted.
constexpr size_t kListedProblems = 10;

std::string PathText(const std::string& path) { return Utf8ToCp1250(path); }

// Folds only ASCII letters, so names match regardless of case, while other bytes, such as the
// UTF-8 bytes of accented letters, must be equal.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow a link, so a dangling link counts as existing; a path that
  // cannot be examined counts as absent.
  return fs::exists(fs::symlink_status(path, ec));
}

bool Accepts(TColumnKind kind, TJetType type) {
  switch (kind) {
    case TColumnKind::Number:
      // Byte, integer and long-integer fields all fill a number column; a check box needs a
      // boolean field, and a text or list column needs a text or memo field.
      return type == TJetType::jtByte || type == TJetType::jtInteger || type == TJetType::jtLongInteger;
    case TColumnKind::CheckBox:
      return type == TJetType::jtBoolean;
    case TColumnKind::Text:
    case TColumnKind::List:
      return type == TJetType::jtText || type == TJetType::jtMemo;
  }
  return false;
}

std::string ExpectedTypeText(TColumnKind kind) {
  switch (kind) {
    case TColumnKind::Number: return Hu("egész szám (Hosszú egész, Egész vagy Bájt)");
    case TColumnKind::CheckBox: return JetTypeName(TJetType::jtBoolean);
    case TColumnKind::Text:
    case TColumnKind::List: break;
  }
  return JetTypeName(TJetType::jtText) + Hu(" vagy ") + JetTypeName(TJetType::jtMemo);
}

std::string Joined(const std::vector<std::string>& items) {
  std::string s;
  for (const auto& i : items) s += (s.empty() ? "" : ", ") + i;
  return s;
}

// A message head naming the Jet file's table.
std::string TableText(const std::string& jetPath) {
  return Hu("A(z) \"") + PathText(jetPath) + Hu("\" adatbázis \"") + kParamTable + Hu("\" táblájában");
}

std::string ProblemList(const std::vector<std::string>& problems) {
  std::string s;
  // With 13 problems, the first 10 are listed and a closing line counts the other 3.
  for (size_t i = 0; i < problems.size() && i < kListedProblems; ++i) s += "\n" + problems[i];
  if (problems.size() > kListedProblems)
    s += Hu("\n... és még ") + std::to_string(problems.size() - kListedProblems) + Hu(" hasonló hiba.");
  return s;
}

// Where each of the thirteen fields comes from in the Jet table, or why it cannot.
bool MapColumns(const std::vector<TJetColumn>& columns, const std::string& jetPath, std::vector<size_t>& source,
                std::string& error) {
  std::vector<std::string> missing, mistyped, extra;
  // Marks the Jet columns that some field took, so the rest can be listed as extra; a second
  // column whose name differs only in case is never taken, so it is extra too.
  std::vector<bool> used(columns.size());
  source.assign(kTableColumns, 0);
  for (int k = 0; k < kTableColumns; ++k) {
    const TParamGridColumnDef& def = ParamGridColumns()[k];
    std::optional<size_t> found;
    for (size_t i = 0; i < columns.size() && !found; ++i)
      if (SameName(columns[i].Name, def.Name)) found = i;
    if (!found) {
      missing.emplace_back(def.Name);
      // A missing field leaves its source at 0, but the function then fails, so that entry is
      // never read.
      continue;
    }
    used[*found] = true;
    source[k] = *found;
    if (!Accepts(def.Kind, columns[*found].Type))
      mistyped.push_back(std::string(def.Name) + Hu(" (típusa ") + JetTypeName(columns[*found].Type) +
                         Hu(", de ") + ExpectedTypeText(def.Kind) + Hu(" kell)"));
  }
  for (size_t i = 0; i < columns.size(); ++i)
    if (!used[i]) extra.push_back(Utf8ToCp1250(columns[i].Name));
  // All three kinds of mismatch are gathered first, so one message names every missing, mistyped
  // and extra column.
  if (missing.empty() && mistyped.empty() && extra.empty()) return true;
  error = TableText(jetPath);
  if (!missing.empty()) error += Hu(" hiányzó oszlop: ") + Joined(missing) + ".";
  if (!mistyped.empty()) error += Hu(" eltérő típusú oszlop: ") + Joined(mistyped) + ".";
  if (!extra.empty())
    error += Hu(" olyan oszlop is van, amelyet a paraméter-adatbázis nem tárol: ") + Joined(extra) + ".";
  error += Hu(" Az átalakítás elmaradt, új állomány nem készült.");
  return false;
}

// One record as the data module appends it: (field, code page 1250 text); missing values
// are left out and stay empty in the new table.
using TFields = std::vector<std::pair<std::string, std::string>>;

// Converts a record; a text that did not come through whole, or that holds characters code
// page 1250 has no byte for, is added to `problems` by record and column.
TFields ToFields(const std::vector<TJetValue>& record, const std::vector<size_t>& source, int64_t recordNo,
                 std::vector<std::string>& problems) {
  TFields fields;
  const TJetValue& id = record[source[colParam_ID]];
  // The record number counts from 1, and the Param_ID is added when that field holds an integer,
  // e.g. "3. rekord (Param_ID 17)".
  const std::string where = std::to_string(recordNo) + Hu(". rekord") +
                            (id.Kind == TJetValue::TKind::Integer ? " (Param_ID " + std::to_string(id.Int) + ")" : "");
  for (int k = 0; k < kTableColumns; ++k) {
    const std::string name(ParamGridColumns()[k].Name);
    const TJetValue& v = record[source[k]];
    switch (v.Kind) {
      case TJetValue::TKind::Null:
        break;
      case TJetValue::TKind::Integer:
        fields.emplace_back(name, std::to_string(v.Int));
        break;
      case TJetValue::TKind::Boolean:
        fields.emplace_back(name, v.Int ? "1" : "0");
        break;
      case TJetValue::TKind::Text: {
        std::string text = Utf8ToCp1250(v.Text);
        // A cut-off text is reported first; otherwise, converting back to UTF-8 and comparing
        // finds characters that have no code page 1250 byte. The text is kept either way, since
        // any problem already refuses the import.
        if (!v.Whole)
          problems.push_back(where + ", " + name + Hu(": a szöveg nem olvasható be teljes egészében."));
        else if (Cp1250ToUtf8(text) != v.Text)
          problems.push_back(where + ", " + name +
                             Hu(": a szövegben az 1250-es kódlapon nem ábrázolható karakter van."));
        fields.emplace_back(name, std::move(text));
        break;
      }
    }
  }
  return fields;
}

// The Jet file's companion INI: the exact name first, then the same name in another case
// (files brought over from Windows).
std::optional<std::string> FindCompanionIni(const std::string& jetPath) {
  const std::string exact = CompanionIniPath(jetPath);
  std::error_code ec;
  if (fs::is_regular_file(exact, ec)) return exact;
  const fs::path wanted = fs::path(exact).filename();
  fs::path dir = fs::path(jetPath).parent_path();
  // A bare file name has no parent, so its own folder is searched as ".".
  if (dir.empty()) dir = ".";
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (SameName(e.path().filename().string(), wanted.string()) && e.is_regular_file(ec)) return e.path().string();
  return std::nullopt;
}

bool CopyBytes(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  // The whole file is read before the target is created, so a failed read creates nothing.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  // Created exclusively: whatever appeared at the work name meanwhile is not written through.
  UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  // A failing close also counts as a failed copy.
  return out.get() >= 0 && WriteAllTo(out.get(), bytes) && out.Close();
}

TJetImportResult Failed(std::string error) {
  TJetImportResult r;
  r.Error = std::move(error);
  return r;
}

// Writes the records into a new database at `path`.
bool WriteDatabase(const std::string& path, const std::vector<TFields>& records, std::string& error) {
  TfDM dm;
  dm.DataSource = path;
  // One transaction: a commit per record would wait for the disk thousands of times.
  if (!dm.CreateDatabase() || !dm.Connect() || !dm.OpenTable() || !dm.BeginTransaction()) {
    error = dm.LastError();
    return false;
  }
  for (size_t i = 0; i < records.size(); ++i) {
    if (!dm.Append(records[i])) {
      // The record number counts from 1, and the rollback drops every record appended so far.
      error = std::to_string(i + 1) + Hu(". rekord: ") + dm.LastError();
      dm.RollbackTransaction();
      return false;
    }
  }
  if (!dm.CommitTransaction()) {
    error = dm.LastError();
    return false;
  }
  dm.Disconnect();
  return true;
}

}  // namespace

std::string CompanionIniPath(const std::string& databasePath) {
  // For "dir/params.mdb" this gives "dir/params.INI"; a path without an extension gets ".INI"
  // appended.
  return fs::path(databasePath).replace_extension(".INI").string();
}

std::string JetConvertedPath(const std::string& jetPath) {
  const fs::path p(jetPath);
  const std::string ext = p.has_extension() ? p.extension().string() : std::string(".mdb");
  const fs::path base = p.parent_path() / p.stem();
  // Tries "params-sqlite.mdb", then "params-sqlite2.mdb" and so on up to "params-sqlite999.mdb"
  // (".mdb" when the Jet path has no extension). A name is free only when neither it nor its INI
  // exists, and an empty result means every name was taken.
  for (int n = 1; n < 1000; ++n) {
    const std::string candidate = base.string() + "-sqlite" + (n > 1 ? std::to_string(n) : "") + ext;
    if (!Exists(candidate) && !Exists(CompanionIniPath(candidate))) return candidate;
  }
  return {};
}

TJetImportResult ImportJetDatabase(TJetReader& reader, const std::string& jetPath, const std::string& newPath) {
  const std::string exists = Hu("\" állomány már létezik, nem írom felül.");
  if (Exists(newPath)) return Failed(Hu("A(z) \"") + PathText(newPath) + exists);
  const std::optional<std::string> ini = FindCompanionIni(jetPath);
  const std::string newIni = CompanionIniPath(newPath);
  // The INI target is checked only when the Jet file has an INI to copy.
  if (ini && Exists(newIni)) return Failed(Hu("A(z) \"") + PathText(newIni) + exists);

  if (!reader.Open(jetPath)) return Failed(reader.LastError());
  std::optional<std::string> table;
  const std::vector<std::string> tables = reader.Tables();
  // If several table names match regardless of case, the last one listed is used.
  for (const auto& t : tables)
    if (SameName(t, kParamTable)) table = t;
  if (!table) {
    std::vector<std::string> names;
    for (const auto& t : tables) names.push_back(Utf8ToCp1250(t));
    return Failed(Hu("A(z) \"") + PathText(jetPath) + Hu("\" adatbázisban nincs \"") + kParamTable +
                  Hu("\" tábla") +
                  (names.empty() ? Hu("; egyetlen táblája sincs.") : Hu("; táblái: ") + Joined(names) + ".") +
                  Hu(" Az átalakítás elmaradt, új állomány nem készült."));
  }

  // The whole table is read and checked before anything is written.
  std::vector<TJetColumn> columns;
  std::vector<size_t> source;
  std::string error;
  bool checked = false, mapped = false;
  // Maps the columns only once: at the first record, or after reading for a table without records.
  auto check = [&] {
    if (!checked) mapped = MapColumns(columns, jetPath, source, error);
    checked = true;
  };
  std::vector<TFields> records;
  std::vector<std::string> problems;
  const bool read = reader.ReadTable(*table, columns, [&](const std::vector<TJetValue>& record) {
    check();
    // Records are kept only when the mapping holds, and then every one is kept, so records.size()
    // + 1 is this record's 1-based number.
    if (mapped) records.push_back(ToFields(record, source, static_cast<int64_t>(records.size()) + 1, problems));
  });
  reader.Close();
  // A failed read is reported with the reader's own text, ahead of any mapping error.
  if (!read) return Failed(reader.LastError());
  check();
  if (!mapped) return Failed(error);
  // A single problem refuses the whole table, so the new database never holds a changed text.
  if (!problems.empty())
    return Failed(TableText(jetPath) + Hu(" ") + std::to_string(problems.size()) +
                  Hu(" szöveg nem vihető át változatlanul:") + ProblemList(problems) +
                  Hu("\nAz átalakítás elmaradt, új állomány nem készült."));

  const std::string work = WorkPathBeside(newPath);
  const std::string workIni = ini ? WorkPathBeside(newIni) : std::string();
  // Errors are ignored, so this can run at any point of failure.
  auto cleanUp = [&] {
    std::error_code ec;
    if (!work.empty()) fs::remove(work, ec);
    if (!workIni.empty()) fs::remove(workIni, ec);
  };
  if (work.empty() || (ini && workIni.empty()))
    return Failed(Hu("A(z) \"") + PathText(newPath) + Hu("\" mellett nem található szabad átmeneti állománynév."));
  if (!WriteDatabase(work, records, error)) {
    cleanUp();
    return Failed(Hu("Hiba történt az új adatbázis írásakor (") + PathText(newPath) + "): " + error);
  }
  if (ini && !CopyBytes(*ini, workIni)) {
    cleanUp();
    return Failed(Hu("A(z) \"") + PathText(*ini) + Hu("\" állomány nem másolható ide: \"") + PathText(newIni) + "\".");
  }
  // The database is moved first and the INI after it; if the INI move fails, the moved database is
  // removed as well, so no new database is left without its INI.
  if (!MoveNoReplace(work, newPath)) {
    cleanUp();
    return Failed(Hu("A(z) \"") + PathText(newPath) + Hu("\" állomány nem hozható létre (már létezik, vagy a mappa "
                                                         "nem írható)."));
  }
  if (ini && !MoveNoReplace(workIni, newIni)) {
    cleanUp();
    std::error_code ec;
    fs::remove(newPath, ec);
    return Failed(Hu("A(z) \"") + PathText(newIni) + Hu("\" állomány nem hozható létre (már létezik, vagy a mappa "
                                                        "nem írható)."));
  }
  TJetImportResult r;
  r.Ok = true;
  r.Records = static_cast<int64_t>(records.size());
  // Tells whether a companion INI was found and copied.
  r.IniCopied = ini.has_value();
  return r;
}
