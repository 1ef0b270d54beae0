// `paramdeck-cli table from-csv` and `table add-connection`: a parameter database built from
// a table kept as readable text, with the EEPROM image its values make; and a saved
// connection in a database's companion INI, as the connection panel saves it.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CliArgs.h"
#include "CliCommand.h"
#include "CliTable.h"
#include "files/ValueArgument.h"
#include "deviceops/ConnectionList.h"
#include "deviceops/ProgramSettings.h"
#include "params/ByteText.h"
#include "params/EepromImage.h"
#include "params/ParamGridColumns.h"
#include "params/ParamRecordRules.h"
#include "platform/Cp1250.h"
#include "platform/IniFile.h"
#include "platform/SafeFile.h"
#include "platform/UniqueFd.h"

namespace fs = std::filesystem;

namespace {

// Help text for from-csv, handed to the registrar below; ReadParameterCsv collects every fault
// before anything is written, and FromCsv checks that no output exists, which keeps the promises
// made here.
constexpr const char* kFromCsvHelp =
    "  paramdeck-cli table from-csv --csv FILE --db NEWFILE [--image-out NEWFILE]\n"
    "\n"
    "from-csv reads a parameter table from a CSV file (UTF-8, comma-separated; a field with\n"
    "         a comma, a double quote or a line break in double quotes, inner quotes\n"
    "         doubled) and writes it into NEWFILE, a new parameter database. The first line\n"
    "         names the twelve columns Cim,Kategoria,Leiras,Meret,Elemmeret,Tipus,\n"
    "         Ugyfeljogosultsag,Minimum,Maximum,Alapertek,Aktualis_ertek,Bitmezonevek; every\n"
    "         further line is one parameter. Tipus is byte, word, longword, string, tömb or\n"
    "         bitmező; Meret is 1, 2 and 4 for the numbers. Minimum, Maximum, Alapertek and\n"
    "         Aktualis_ertek are written as a value file holds them: a decimal number for\n"
    "         byte, word and longword, the text for string, \"001 020 255 \" for tömb and\n"
    "         \"10100000\" (bit 0 first) for bitmező; an empty field stays empty.\n"
    "         Bitmezonevek is a list text (Start,\"Vész stop\",Hiba). Ugyfeljogosultsag is\n"
    "         0 or 1. Every line is checked first; each fault is reported with its line and\n"
    "         column, and then nothing is written.\n"
    "           --image-out NEWFILE  also writes the EEPROM image (4097 bytes) of the\n"
    "                                current values, or of the defaults where\n"
    "                                Aktualis_ertek is empty, converted through the grid\n"
    "                                as before a whole-table write.\n"
    "         Existing files are never replaced. Prints records=N.\n"
    "         Exit codes: 0 done, 1 the CSV has faults or a file could not be used,\n"
    "         2 bad arguments.\n";

// Help text for add-connection, handed to the registrar at the end of this section; the address
// and baud ranges stated here are the ones AddConnection passes to IntValue.
constexpr const char* kAddConnectionHelp =
    "  paramdeck-cli table add-connection --db FILE --host H --port P [--address A] [--baud B]\n"
    "\n"
    "add-connection adds the TCP connection H:P (device address A, 1..4294967295, default 1;\n"
    "         baud B, default 115200) to the connection list kept in the companion INI of the\n"
    "         database FILE (its name with the extension .INI) and selects it, so that the\n"
    "         program offers it when it opens FILE. Saved entries stay; an equal entry is\n"
    "         selected rather than added twice. Prints connection=<the list's text>.\n"
    "         Exit codes: 0 done, 1 FILE is not a database or the INI could not be written,\n"
    "         2 bad arguments.\n";

// Table column k sits at CSV index k-1 (see Col), and Bitmezonevek is the last CSV column, so its
// table index is the CSV width: twelve, as the help says.
constexpr int kCsvColumns = colBitmezonevek;  // the table's columns without Param_ID

// Exit code 2 marks bad arguments, as both help texts state.
int Usage(const std::string& message) {
  std::fprintf(stderr, "paramdeck-cli table: %s\n", message.c_str());
  return 2;
}

// Exit code 1 marks a refused or failed run, as opposed to Usage's 2.
int Refuse(const std::string& message) {
  std::fprintf(stderr, "paramdeck-cli table: %s\n", message.c_str());
  return 1;
}

// symlink_status does not follow links, so a dangling symbolic link counts as existing and is
// refused as an output. A status that cannot be read yields false.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// --- CSV ------------------------------------------------------------------------------

struct TCsvRecord {
  // A quoted field may span lines, so this is the first line of the record, not the line where it
  // ends.
  int Line = 0;  // where the record begins
  std::vector<std::string> Fields;
};

// Splits the text into records. Line ends are LF or CR LF (a lone CR ends a line too);
// inside double quotes they belong to the field. Blank lines are skipped.
bool ParseCsv(std::string_view text, std::vector<TCsvRecord>& records, std::string& error) {
  // i walks the text byte by byte, and line counts the line ends consumed, starting from 1 for
  // error messages.
  size_t i = 0;
  int line = 1;
  auto atLineEnd = [&] { return i >= text.size() || text[i] == '\n' || text[i] == '\r'; };
  // Consumes one line end of any form: CR LF, LF or a lone CR. Each form counts as exactly one
  // line.
  auto skipLineEnd = [&] {
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
    ++line;
  };
  // Each pass yields one record or skips one empty line.
  while (i < text.size()) {
    TCsvRecord record;
    record.Line = line;
    // Only truly empty lines are skipped. A line of spaces becomes a one-field record, which later
    // fails the field-count check.
    if (atLineEnd()) {
      skipLineEnd();
      continue;
    }
    for (;;) {
      std::string field;
      // A field that opens with a double quote runs to the matching closing quote, across commas
      // and line ends.
      if (i < text.size() && text[i] == '"') {
        // An unclosed quote runs to the end of the text, so the error names the line where the
        // quote opened.
        const int opened = line;
        ++i;
        for (;;) {
          if (i >= text.size()) {
            error = "line " + std::to_string(opened) + ": a quoted field is not closed";
            return false;
          }
          const char c = text[i++];
          // Two quotes in a row give one literal quote, and a single quote closes the field. For
          // example, "a""b" reads as a"b.
          if (c == '"') {
            if (i < text.size() && text[i] == '"') {
              field.push_back('"');
              ++i;
              continue;
            }
            break;
          }
          // Only LF advances the counter inside quotes. A CR LF inside quotes stays in the field
          // as both bytes, and Check later rejects it as a control character, except in
          // Bitmezonevek.
          if (c == '\n') ++line;
          field.push_back(c);
        }
        // After the closing quote only a comma or a line end may follow, so "ab"c is an error
        // rather than the text abc.
        if (!atLineEnd() && text[i] != ',') {
          error = "line " + std::to_string(line) + ": a character follows a closing double quote";
          return false;
        }
      } else {
        // An unquoted field ends at a comma or a line end. A quote inside it, as in a"b, is an
        // error rather than being kept.
        while (!atLineEnd() && text[i] != ',') {
          if (text[i] == '"') {
            error = "line " + std::to_string(line) + ": a double quote inside a field that is not quoted";
            return false;
          }
          field.push_back(text[i++]);
        }
      }
      // Each comma starts a new field. "a,,b" gives "a", "" and "b". "a," gives "a" and then an
      // empty field, because after the comma the loop finds the line end at once.
      record.Fields.push_back(std::move(field));
      if (atLineEnd()) break;
      ++i;  // the comma
    }
    // The record's line end is consumed only here, after the last field, so the next record starts
    // on a fresh line.
    skipLineEnd();
    records.push_back(std::move(record));
  }
  return true;
}

// --- One parameter ----------------------------------------------------------------------

struct TParamRecord {
  // The CSV line where the parameter's record began, used in database error messages.
  int Line = 0;
  // The thirteen table fields without Param_ID, as the data module takes them.
  std::vector<std::pair<std::string, std::string>> Fields;
  // The parsed Aktualis_ertek, or Alapertek when that is empty. It may be empty when both are
  // empty.
  std::string Current;  // the bytes the image gets
};

// The whole text must be a decimal integer within [min, max]. from_chars accepts no leading '+' or
// whitespace, so "+5" and " 5" fail, and so does an overflowing value.
bool Integer(std::string_view text, int64_t min, int64_t max, int64_t& out) {
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc() && p == end && out >= min && out <= max;
}

// Checks one CSV record per Check call and turns it into database fields. Every fault goes into
// the caller's shared list with its line and column, and line_ and ok_ are reset at each call.
class TRowChecker {
 public:
  explicit TRowChecker(std::vector<std::string>& faults) : faults_(faults) {}

  // Works in stages that each return early on a fault, so a later rule never runs on a field that
  // already failed to read. The caller guarantees exactly kCsvColumns fields.
  std::optional<TParamRecord> Check(const TCsvRecord& csv) {
    TParamRecord record;
    record.Line = csv.Line;
    line_ = csv.Line;
    ok_ = true;
    const auto& f = csv.Fields;
    // Each field is converted to code page 1250 and back. A round trip that differs means some
    // character has no byte there. Control characters are refused everywhere except Bitmezonevek.
    std::array<std::string, kCsvColumns> cp{};
    for (int k = 0; k < kCsvColumns; ++k) {
      cp[k] = Utf8ToCp1250(f[k]);
      if (Cp1250ToUtf8(cp[k]) != f[k]) Fault(k, "holds a character that code page 1250 has no byte for");
      else if (k != Col(colBitmezonevek) && HasControl(cp[k])) Fault(k, "holds a control character or a line break");
    }
    // The later stages read the converted texts in cp, so they need all of them to be sound.
    if (!ok_) return std::nullopt;

    // The record's rules are those every maker of a record keeps; the CSV's own forms
    // (numbers as text, 0 or 1, the value texts) are read here.
    TParamRecordFacts facts;
    // The record rules see the code-page-1250 texts, since the database stores those.
    facts.Kategoria = cp[Col(colKategoria)];
    facts.Leiras = cp[Col(colLeiras)];
    facts.Tipus = cp[Col(colTipus)];
    facts.Bitmezonevek = cp[Col(colBitmezonevek)];
    // Elemmeret is only checked as a number; the database gets its text from cp, or no field at
    // all when it is empty.
    int64_t elem = 0;
    // A number that does not read is reported as the rule that it could not keep.
    if (!Integer(f[Col(colCim)], INT64_MIN, INT64_MAX, facts.Cim)) Fault({TRecordRule::AddressOutOfRange, colCim}, {});
    else RecordField(colCim, facts);
    // Cim and Meret read over the whole int64 range, so only a text that is not a number fails
    // here. The range itself, such as a negative Meret, is judged by CheckRecordField.
    if (!Integer(f[Col(colMeret)], INT64_MIN, INT64_MAX, facts.Meret)) Fault({TRecordRule::SizeOutOfRange, colMeret}, {});
    else RecordField(colMeret, facts);
    // An empty Elemmeret is allowed; otherwise it must read as a 32-bit integer.
    if (!f[Col(colElemmeret)].empty() && !Integer(f[Col(colElemmeret)], INT32_MIN, INT32_MAX, elem))
      Fault(Col(colElemmeret), "takes a whole number");
    const std::string& jog = f[Col(colUgyfeljogosultsag)];
    // Only the exact texts "", "0" and "1" pass, so "01" or " 1" is refused.
    if (!jog.empty() && jog != "0" && jog != "1") Fault(Col(colUgyfeljogosultsag), "takes 0 or 1");
    // Kategoria, Leiras and Tipus pass through the field rules, such as the text length that
    // RuleText words as TextTooLong.
    for (int col : {colKategoria, colLeiras, colTipus}) RecordField(col, facts);
    // The layout check below needs Cim and Meret read, so it runs only when they were.
    if (!ok_) return std::nullopt;

    // The type in code page 1250 is what ParseValueArgument and ParamTypeOf compare. The UTF-8
    // form f[...] goes to messages only.
    const std::string& tipus = cp[Col(colTipus)];
    // The UTF-8 type is passed so that a SizeOfType message names the type as the CSV wrote it.
    if (const auto problem = CheckRecordLayout(facts)) Fault(*problem, f[Col(colTipus)]);
    if (!ok_) return std::nullopt;
    // Meret is known to fit the type here, so ParseValueArgument gets a size the layout rules
    // accepted.
    const int64_t meret = facts.Meret;

    // values[v] belongs to valueColumns[v]: 0 Minimum, 1 Maximum, 2 Alapertek, 3 Aktualis_ertek.
    // An empty field leaves an empty string.
    std::array<std::string, 4> values;
    const std::array<int, 4> valueColumns = {colMinimum, colMaximum, colAlapertek, colAktualis_ertek};
    for (size_t v = 0; v < values.size(); ++v) {
      const int k = Col(valueColumns[v]);
      if (f[k].empty()) continue;
      std::string error;
      // The value-file text, such as "001 020 255 " for tömb, is parsed into the stored form. For
      // a string the parsed result is replaced by the raw code-page text.
      if (ParseValueArgument(f[k], tipus, static_cast<int>(meret), values[v], error) != TValueArgumentFault::None) {
        Fault(k, error);
      } else if (ParamTypeOf(tipus) == TParamType::String) {
        // A text is kept as the designer types it; the image pads it with zero bytes.
        values[v] = cp[k];
      }
    }
    // The bit names are checked only after the values; a broken rule is reported with its counts
    // by RuleText.
    if (const auto problem = CheckBitNames(facts)) Fault(*problem, f[Col(colTipus)]);
    if (!ok_) return std::nullopt;

    // This must come before the move below, which empties values. Current is the parsed current
    // value, else the parsed default.
    record.Current = !f[Col(colAktualis_ertek)].empty() ? values[3] : values[2];
    // The four value columns now hold the parsed forms in place of the CSV texts.
    for (size_t v = 0; v < values.size(); ++v) cp[Col(valueColumns[v])] = std::move(values[v]);
    // Each field is named after its grid column; k+1 skips Param_ID. An empty Elemmeret is left
    // out entirely rather than written as an empty text.
    for (int k = 0; k < kCsvColumns; ++k) {
      if (k == Col(colElemmeret) && cp[k].empty()) continue;
      record.Fields.emplace_back(std::string(ParamGridColumns()[k + 1].Name), std::move(cp[k]));
    }
    return record;
  }

 private:
  // The CSV's column index of a table column.
  static int Col(int tableColumn) { return tableColumn - 1; }
  // Bytes below 0x20 and DEL count as control characters. Code-page bytes above 0x7F pass.
  static bool HasControl(std::string_view s) {
    for (unsigned char c : s)
      if (c < 0x20 || c == 0x7F) return true;
    return false;
  }
  // How this command words a broken record rule; `tipusUtf8` is the type as the CSV gives it.
  static std::string RuleText(const TRecordProblem& problem, const std::string& tipusUtf8) {
    // Each case words the rule with the limits this command knows. SizeOfType and TooManyBitNames
    // use the counts carried in the problem.
    switch (problem.Rule) {
      case TRecordRule::AddressOutOfRange:
        return "takes an address from 0 to " + std::to_string(TEepromImage::kLastAddress);
      case TRecordRule::SizeOutOfRange:
        return "takes a size from 0 to " + std::to_string(kMaxByteText);
      case TRecordRule::TextTooLong:
        return "holds more than " + std::to_string(kMaxRecordText) + " characters";
      case TRecordRule::UnknownType:
        return "takes byte, word, longword, string, tömb or bitmező";
      case TRecordRule::SizeOfType:
        return "a " + tipusUtf8 + " parameter is " + std::to_string(problem.Limit) + " bytes";
      case TRecordRule::BeyondImage:
        return "the parameter reaches beyond address " + std::to_string(TEepromImage::kLastAddress);
      case TRecordRule::TooManyBitNames:
        return std::to_string(problem.Found) + " bit names for " + std::to_string(problem.Limit) + " bits";
    }
    // Reached only for a rule value outside the cases above; the fault then has an empty
    // description.
    return {};
  }
  // problem.Column is a table column, so Col turns it into the CSV index that the other Fault
  // reports.
  void Fault(const TRecordProblem& problem, const std::string& tipusUtf8) {
    Fault(Col(problem.Column), RuleText(problem, tipusUtf8));
  }
  // Any broken field rule becomes a fault on that field's column.
  void RecordField(int column, const TParamRecordFacts& facts) {
    if (const auto problem = CheckRecordField(column, facts)) Fault(*problem, {});
  }
  void Fault(int k, const std::string& what) {
    faults_.push_back("line " + std::to_string(line_) + ", column " + std::to_string(k + 1) + " (" +
                      std::string(ParamGridColumns()[k + 1].Name) + "): " + what);
    ok_ = false;
  }

  // The list is owned by the caller and must outlive the checker; faults from every row accumulate
  // in it.
  std::vector<std::string>& faults_;
  int line_ = 0;
  bool ok_ = true;
};

// Joins the names of grid columns 1..kCsvColumns with commas, giving the header line the help
// lists, Cim first and Bitmezonevek last.
std::string ExpectedHeader() {
  std::string s;
  for (int k = 1; k <= kCsvColumns; ++k) s += (k > 1 ? "," : "") + std::string(ParamGridColumns()[k].Name);
  return s;
}

// Reads and checks the whole file; every fault is listed.
bool ReadParameterCsv(const std::string& path, std::vector<TParamRecord>& params, std::vector<std::string>& faults) {
  std::string bytes, why;
  // A table of at most 4097 one-byte parameters with 255-byte values stays far below this.
  constexpr size_t kMaxCsvBytes = 64u << 20;
  // The file is read whole but only up to 64 MiB (64u << 20 bytes); a larger file is reported as
  // unreadable.
  if (!ReadFileAtMost(path, kMaxCsvBytes, bytes, why)) {
    faults.push_back("cannot read the CSV file: " + why);
    return false;
  }
  std::string_view text = bytes;
  // A UTF-8 byte-order mark is dropped, or the first header name would not compare equal.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<TCsvRecord> records;
  std::string error;
  // A broken quote leaves no reliable record boundaries, so it is the only fault reported.
  if (!ParseCsv(text, records, error)) {
    faults.push_back(error);
    return false;
  }
  // This covers a file with no bytes as well as one made only of empty lines.
  if (records.empty()) {
    faults.push_back("the file is empty; its first line names the columns " + ExpectedHeader());
    return false;
  }
  // The first record must name exactly the CSV columns, in order and with the same spelling,
  // compared through each column's Name.
  if (!std::ranges::equal(records[0].Fields, ParamGridColumns() | std::views::drop(1) | std::views::take(kCsvColumns),
                          {}, {}, &TParamGridColumnDef::Name)) {
    faults.push_back("line " + std::to_string(records[0].Line) + ": the first line names the columns " +
                     ExpectedHeader());
    return false;
  }
  TRowChecker checker(faults);
  for (size_t r = 1; r < records.size(); ++r) {
    const TCsvRecord& record = records[r];
    // A row with the wrong field count is reported and skipped, and the remaining rows are still
    // checked.
    if (record.Fields.size() != static_cast<size_t>(kCsvColumns)) {
      faults.push_back("line " + std::to_string(record.Line) + ": " + std::to_string(record.Fields.size()) +
                       " fields, " + std::to_string(kCsvColumns) + " expected");
      continue;
    }
    // A row with faults adds nothing to params, but its faults keep the result false.
    if (auto p = checker.Check(record)) params.push_back(std::move(*p));
  }
  // One fault in any row fails the whole file, so the caller writes nothing.
  return faults.empty();
}

// --- Writing ----------------------------------------------------------------------------

// The database is built under a temporary name beside `db`, its rows in one transaction, and
// takes its name only when whole: an interrupted run leaves no database that opens as if
// complete. `created` tells whether `db` is there to be removed after a later failure.
bool WriteDatabase(const std::string& db, const std::vector<TParamRecord>& params, std::vector<int64_t>& ids,
                   bool& created, std::string& error) {
  // The database is built under a name beside the target, so that the final move stays within the
  // folder.
  const std::string work = WorkPathBeside(db);
  if (work.empty()) {
    error = "no free temporary name beside '" + db + "'";
    return false;
  }
  // Every failure from here on removes the half-built temporary file before reporting.
  const auto fail = [&](std::string why) {
    error = std::move(why);
    std::error_code ec;
    fs::remove(work, ec);
    return false;
  };
  {
    // dm's lifetime ends with this block, before the temporary file is moved to its final name.
    TfDM dm;
    dm.DataSource = work;
    // The chain stops at the first step that fails, and that step's error is reported.
    if (!dm.CreateDatabase() || !dm.Connect() || !dm.OpenTable() || !dm.BeginTransaction())
      return fail(Cp1250ToUtf8(dm.LastError()));
    // ids is filled in the same order as params, and BuildImage relies on that pairing of ids[i]
    // with params[i].
    for (const TParamRecord& p : params) {
      int64_t id = 0;
      if (!dm.Append(p.Fields, &id)) {
        const std::string why = "line " + std::to_string(p.Line) + ": " + Cp1250ToUtf8(dm.LastError());
        // The transaction is rolled back before the file is removed.
        dm.RollbackTransaction();
        return fail(why);
      }
      ids.push_back(id);
    }
    if (!dm.CommitTransaction()) return fail(Cp1250ToUtf8(dm.LastError()));
    dm.Disconnect();
  }
  // MoveNoReplace refuses an existing target, so a database that appeared since the Exists check
  // is kept.
  if (!MoveNoReplace(work, db)) return fail("'" + db + "' cannot be created (it exists, or the folder takes no new files)");
  // From here on the caller's undo removes db if a later step fails.
  created = true;
  return true;
}

// The image of the current values, through the grid as the program converts it before a
// whole-table write. The table is opened again as the program opens it.
bool BuildImage(const std::string& db, const std::vector<TParamRecord>& params, const std::vector<int64_t>& ids,
                TEepromImage& image) {
  TCliTable table;
  bool converted = false;
  // Building fails unless the table opens and Open reports it converted.
  if (!table.Open(db, std::nullopt, converted) || !converted) return false;
  // The map holds pointers into params, which outlives it, keyed by the Param_ID the database
  // assigned.
  std::unordered_map<int64_t, const std::string*> currentById;
  for (size_t i = 0; i < ids.size(); ++i) currentById.emplace(ids[i], &params[i].Current);
  TParamGrid& grid = table.Grid();
  // Rows are matched by Param_ID rather than by position, so the grid's row order does not matter.
  for (int row = 0; row < grid.RowCount(); ++row)
    if (const auto it = currentById.find(grid.CellInt(colParam_ID, row)); it != currentById.end())
      grid.SetCell(colAktualis_ertek, row, *it->second);
  // Any informational message during the conversion counts as a failure, so an image that needed
  // adjusting is never written.
  if (!table.Model().GridToImage() || table.Messages().InfoShown != 0) return false;
  image = table.Model().Image;
  return true;
}

// Made exclusively, as the database is, so that a file that appeared meanwhile is not
// replaced; a file left half written (a full disk) is removed again.
bool WriteNewFile(const std::string& path, std::string_view bytes, std::string& error) {
  // O_CREAT|O_EXCL fails on any existing path, a symbolic link included. The mode is reduced by
  // the umask.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // A short write, or a failed fsync or close, leaves a partial file, so it is unlinked.
  if (!WriteAllTo(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.Close()) {
    error = path + ": " + std::strerror(errno);
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

// The order matters: arguments first, then the CSV checked whole, then outputs checked for
// existence, then the database, and the image last. A failure after the database removes it again.
int FromCsv(const std::vector<std::string>& argv) {
  CliArgs args({"csv", "db", "image-out"}, {});
  std::string db, error;
  // DatabaseArgument parses argv into args and fills db.
  if (!DatabaseArgument(argv, args, db, error)) return Usage(error);
  const auto csv = args.Value("csv");
  if (!csv || csv->empty()) return Usage("--csv FILE is required");
  const auto imageOut = args.Value("image-out");
  if (imageOut && imageOut->empty()) return Usage("--image-out needs a file name");
  std::error_code ec;
  // Absolute paths are compared, so "./x" and "x" collide; two names joined by a link are not
  // caught here.
  if (imageOut && fs::absolute(*imageOut, ec) == fs::absolute(db, ec))
    return Usage("--db and --image-out name the same file");

  std::vector<TParamRecord> params;
  std::vector<std::string> faults;
  // CSV faults are printed with the CSV path as prefix, each on its own line.
  if (!ReadParameterCsv(*csv, params, faults)) {
    for (const auto& f : faults) std::fprintf(stderr, "%s: %s\n", csv->c_str(), f.c_str());
    std::fprintf(stderr, "paramdeck-cli table: nothing written\n");
    return 1;
  }
  std::vector<std::string> outputs = {db};
  if (imageOut) outputs.push_back(*imageOut);
  // Both outputs are refused before anything is written; WriteDatabase and WriteNewFile check
  // again when they create the files.
  for (const std::string& path : outputs)
    if (Exists(path)) return Refuse("'" + path + "' exists; it is not replaced, nothing written");

  std::vector<int64_t> ids;
  bool created = false;
  // Only a database this run created is removed.
  auto undo = [&] {
    std::error_code ec;
    if (created) fs::remove(db, ec);
  };
  if (!WriteDatabase(db, params, ids, created, error)) {
    undo();
    return Refuse(error);
  }
  if (imageOut) {
    TEepromImage image;
    // BuildImage reopens the finished database, so the image reflects what was stored.
    if (!BuildImage(db, params, ids, image)) {
      undo();
      return Refuse("the table does not convert into an EEPROM image; nothing written");
    }
    if (!WriteNewFile(*imageOut,
                      std::string_view(reinterpret_cast<const char*>(image.Bytes.data()), image.Bytes.size()),
                      error)) {
      undo();
      return Refuse(error);
    }
  }
  // The count is that of the parameter rows, the header not included.
  std::printf("records=%zu\n", params.size());
  return 0;
}

// Registers from-csv under "table" with its help text.
const CliSubcommandRegistrar kFromCsv({"table", "from-csv", kFromCsvHelp, FromCsv});

// --- add-connection ---------------------------------------------------------------------

int AddConnection(const std::vector<std::string>& argv) {
  // The accepted options; --port is required, while --address and --baud have defaults.
  CliArgs args({"db", "host", "port", "address", "baud"}, {});
  std::string db, error;
  if (!DatabaseArgument(argv, args, db, error)) return Usage(error);
  const auto host = args.Value("host");
  if (!host || host->empty()) return Usage("--host H is required");
  // The defaults match the help: address 1 and baud 115200. port has no default.
  long long port = 0, address = 1, baud = 115200;
  if (!args.Value("port")) return Usage("--port P is required");
  if (!args.IntValue("port", 1, 65535, port)) return Usage(args.Error());
  // Address and baud are range-checked only when given.
  if (args.Value("address") && !args.IntValue("address", 1, 4294967295LL, address)) return Usage(args.Error());
  if (args.Value("baud") && !args.IntValue("baud", 1, 4000000, baud)) return Usage(args.Error());
  std::error_code ec;
  // A missing path or a directory is refused before Open is tried.
  if (!fs::is_regular_file(db, ec)) return Refuse("'" + db + "' is not a database file");

  // The database must open as the program opens it; the companion file gets no layout, so
  // that the program starts with its own, fitted to its font.
  TCliTable table;
  bool converted = false;
  // The return value of converted is not consulted; only a failed Open stops here.
  if (!table.Open(db, std::nullopt, converted)) return 1;

  // The INI path is derived from the database name, and its saved list is loaded first so that
  // existing entries stay.
  IniFile ini(DatabaseIniPath(db));
  TConnectionList list;
  LoadConnectionList(list, ini);
  // All four parts are stored as text, the host converted to code page 1250 like the rest of the
  // list.
  const Tcomrec rec{Utf8ToCp1250(*host), std::to_string(port), std::to_string(address), std::to_string(baud)};
  int index = -1;
  // The search stops at the first equal entry, so a duplicate is selected rather than added.
  for (int i = 0; i < list.Count() && index < 0; ++i)
    if (list.Item(i) == rec) index = i;
  if (index < 0) index = list.Add(rec);
  list.Select(index);
  // nullptr passes no layout, matching the comment above. A failed save reports the INI path with
  // its error.
  if (!SaveCompanionIni(ini, nullptr, list).Saved()) return Refuse(ini.Path().string() + ": " + ini.ErrorText());
  // The printed text is the list's display text for the selected index, converted back to UTF-8.
  std::printf("connection=%s\n", Cp1250ToUtf8(list.DisplayText(index)).c_str());
  return 0;
}

// Registers add-connection under "table".
const CliSubcommandRegistrar kAddConnection({"table", "add-connection", kAddConnectionHelp, AddConnection});

}  // namespace
