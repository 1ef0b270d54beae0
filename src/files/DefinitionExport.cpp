/*
 * Writes the parameter table as an INI definition. Each grid row whose description is neither
 * reserved nor a placeholder gets the next parameter<n> section, so skipped rows leave no gaps in
 * the numbering. A row's name comes from its description through MakeIdentifier and is made unique
 * regardless of letter case. Its type and length come from ExportedType. TABLE SIZE is the largest
 * end, position plus length, among exported rows. Writing stops at the first failed write, and
 * that failure is what ExportDefinition returns.
 */
#include "files/DefinitionExport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "files/FileParamType.h"
#include "files/FileText.h"
#include "files/IniWrite.h"
#include "params/ParamGrid.h"
#include "params/ParamMessages.h"
#include "platform/Cp1250.h"
#include "platform/IniFile.h"

namespace {

bool IsWordChar(char c) {
  // Compared one char at a time, so these letters must be single bytes in the text's code page, as
  // Hu gives them.
  static const std::string accented = Hu("ÁÉÍÓŐÖÚŰÜáéíóőöúűü");
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         accented.find(c) != std::string::npos;
}

// Trims characters up to the blank from both ends.
std::string_view TrimControls(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

bool EmptyWithout(std::string_view text, std::string_view removed) {
  // True when nothing but the removed characters, blanks and control characters is left: "- - -"
  // and "xXx" count, and so does an empty description, which is skipped too.
  std::string rest;
  for (char c : text)
    if (removed.find(c) == std::string_view::npos) rest.push_back(c);
  return TrimControls(rest).empty();
}

// Reserved rows and placeholders (dashes only, or x letters only) have no place in the
// export.
bool Skipped(std::string_view leiras) {
  // Lower-cased first, so "Fenntartott" anywhere in the description matches.
  return Cp1250Lower(leiras).find("fenntartott") != std::string::npos || EmptyWithout(leiras, "-") ||
         EmptyWithout(leiras, "xX");
}

struct TExportedType {
  const char* name;  // nullptr: TYPE and LENGTH are not written
  int64_t length;
};

TExportedType ExportedType(std::string_view tipus, int64_t meret) {
  // Fixed-width types ignore the cell's size; an unknown type writes no TYPE or LENGTH, yet its
  // cell size still counts toward TABLE SIZE.
  const auto type = FileParamTypeOf(tipus);
  if (!type) return {nullptr, meret};
  switch (*type) {
    case TParamType::Byte:
      return {"unsignedint", 1};
    case TParamType::Word:
      return {"unsignedint", 2};
    case TParamType::Longword:
      return {"unsignedint", 4};
    case TParamType::String:
      return {"string", meret};
    case TParamType::Tomb:
      return {"bytearray", meret};
    case TParamType::Bitmezo:
      return {"bitfield", meret};
  }
  return {nullptr, meret};
}

// Repeats get 2, 3, ... appended; names differing only in letter case count as repeats.
std::string UniqueName(const std::string& base, std::vector<std::string>& names) {
  const auto used = [&](const std::string& n) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& u) { return Cp1250EqualNoCase(u, n); });
  };
  std::string name = base;
  // With "Foo" and "foo2" taken, base "FOO" is tried, then "FOO2", and "FOO3" is returned and
  // recorded.
  for (int n = 2; used(name); ++n) name = base + std::to_string(n);
  names.push_back(name);
  return name;
}

// Addresses and sizes are whatever 64-bit numbers the cells hold.
int64_t SaturatedSum(int64_t a, int64_t b) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // Overflow needs both operands of one sign, so the sign of b tells which end to clamp to.
  return b > 0 ? INT64_MAX : INT64_MIN;
}

}  // namespace

std::string FoldAccents(std::string_view text) {
  static const std::string from = Hu("öüóűőúéáíÖÜÓŰŐÚÉÁÍ");
  static const std::string to = "ouououeaiOUOUOUEAI";
  std::string out;
  out.reserve(text.size());
  // The from and to strings match letter by letter, one byte each, so from[k] maps to to[k]. CR LF
  // becomes one blank, while a lone CR or LF, like a tab, becomes "_".
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      c = ' ';
    } else if (static_cast<unsigned char>(c) < 0x20) {
      c = '_';
    } else if (const size_t k = from.find(c); k != std::string::npos) {
      c = to[k];
    }
    out.push_back(c);
  }
  return out;
}

std::string MakeIdentifier(std::string_view text) {
  std::string result;
  bool atWordStart = true;
  for (char c : text) {
    if (IsWordChar(c)) {
      // Upper-cased before folding, so "érték" becomes "Érték" and then "Ertek"; any other
      // character is dropped and starts a new word.
      result.push_back(atWordStart ? Cp1250ToUpper(c) : c);
      atWordStart = false;
    } else {
      atWordStart = true;
    }
  }
  return FoldAccents(result);
}

bool ExportDefinition(const TParamGrid& grid, const std::filesystem::path& path, TParamMessages& messages) {
  const int cim = grid.ColumnIndex("Cim"), meret = grid.ColumnIndex("Meret"), tipus = grid.ColumnIndex("Tipus"),
            leiras = grid.ColumnIndex("Leiras");
  // A grid lacking any of the four columns writes nothing and shows no message.
  if (cim < 0 || meret < 0 || tipus < 0 || leiras < 0) return false;

  return WriteIniFile(path, messages, [&](IniFile& ini) {
    bool ok = true;
    const auto write = [&](const std::string& section, const char* key, const std::string& value) {
      if (ok) ok = ini.WriteString(section, key, value);
    };
    std::vector<std::string> names;
    int counter = 0;
    int64_t size = 0;
    // Once ok is false the loop ends, and the write lambda skips every later key, TABLE SIZE
    // included.
    for (int r = 0; r < grid.RowCount() && ok; ++r) {
      const std::string& d = grid.Cell(leiras, r);
      if (Skipped(d)) continue;
      const std::string section = "parameter" + std::to_string(counter++);
      const int64_t position = grid.CellInt(cim, r);
      const TExportedType type = ExportedType(grid.Cell(tipus, r), grid.CellInt(meret, r));
      write(section, "NAME", UniqueName(MakeIdentifier(d), names));
      // A line break would end the INI entry.
      write(section, "DESCRIPTION", SingleLine(d));
      write(section, "POSITION", std::to_string(position));
      write(section, "WRITE_RIGHTS", "3");
      write(section, "READ_RIGHTS", "0");
      if (type.name) {
        write(section, "TYPE", type.name);
        write(section, "LENGTH", std::to_string(type.length));
      }
      // Rows at 0 with length 2 and at 10 with length 4 give SIZE 14; with no row exported it
      // stays 0.
      size = std::max(size, SaturatedSum(position, type.length));
    }
    write("TABLE", "SIZE", std::to_string(size));
    return ok;
  });
}
