#include "files/ValueFile.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "files/FileParamType.h"
#include "files/FileText.h"
#include "files/IniWrite.h"
#include "params/ByteText.h"
#include "params/EepromImage.h"
#include "params/ParamGrid.h"
#include "params/ParamMessages.h"
#include "platform/Cp1250.h"
#include "platform/ExtensionCase.h"
#include "platform/IniFile.h"
#include "platform/Utf8Text.h"

namespace {

const std::string& ValuesSection() {
  static const std::string s = Hu("ÉRTÉKEK");
  return s;
}
const std::string& DescriptionsSection() {
  static const std::string s = Hu("PARAMÉTEREK");
  return s;
}
// The section name as a modern editor leaves it after saving the file again in UTF-8.
constexpr std::string_view kValuesSectionUtf8 = "ÉRTÉKEK";

struct TValueColumns {
  int cim, meret, tipus, leiras, aktualis;
  explicit TValueColumns(const TParamGrid& g)
      : cim(g.ColumnIndex("Cim")),
        meret(g.ColumnIndex("Meret")),
        tipus(g.ColumnIndex("Tipus")),
        leiras(g.ColumnIndex("Leiras")),
        aktualis(g.ColumnIndex("Aktualis_ertek")) {}
  bool Complete() const { return cim >= 0 && meret >= 0 && tipus >= 0 && leiras >= 0 && aktualis >= 0; }
};

std::string KeyOf(int64_t cim) {
  char key[32];
  std::snprintf(key, sizeof key, "%4.4" PRId64, cim);
  return key;
}

// The bytes a value form covers: the row's size, within what a byte text can hold.
int FormBytes(int64_t meret) { return static_cast<int>(std::clamp<int64_t>(meret, 0, kMaxByteText)); }

unsigned ByteAt(std::string_view v, int k) {
  return k < static_cast<int>(v.size()) ? static_cast<unsigned char>(v[k]) : 0u;
}

// Eight characters per byte, bit 0 first. Built from the value itself rather than from the
// display column, which stops at 255 characters and would lose the bits of bytes 32 on.
std::string BitText(std::string_view v, int n) {
  std::string out;
  out.reserve(8 * n);
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < 8; ++j) out.push_back((ByteAt(v, k) >> j) & 1 ? '1' : '0');
  return out;
}

// Descriptions are never read back, so a line break in one, which would end the entry,
// becomes a blank.
std::string DescriptionText(std::string_view leiras) { return SingleLine(leiras.substr(0, kMaxByteText)); }

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// An INI reader takes the blanks around a value and one pair of quotes wrapping it off: a
// text that begins or ends with a blank, or is wrapped in quotes, is written inside double
// quotes, so that it loads back as it was (and readers of the old files, which take the
// quotes off the same way, read it alike). Any other text is written as it stands.
std::string IniProtected(std::string text) {
  const auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
  const bool wrapped = text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front();
  if (text.empty() || !(blank(text.front()) || blank(text.back()) || wrapped)) return text;
  return '"' + text + '"';
}

struct TEntry {
  std::string key;
  std::optional<std::string> value;
  std::string description;
};

// Integers as the file holds them; anything unreadable counts as 0.
int64_t IntegerOf(std::string_view text) {
  int64_t v = 0;
  return ParseCellInt(text, v) ? v : 0;
}

std::string ReadBytes(std::string_view s, int n, int width, const auto& byteOf) {
  std::string bytes;
  for (int k = 0; k < n; ++k) {
    const size_t at = static_cast<size_t>(k) * width;
    bytes.push_back(static_cast<char>(byteOf(at < s.size() ? s.substr(at, width) : std::string_view{}) & 0xFF));
  }
  return bytes;
}

// The value of one row from its file text (nullptr when the file has no entry for it).
std::optional<std::string> LoadedValue(const std::string* text, int64_t cim, int64_t meret, std::string_view tipus,
                                       const TValueLoadOptions& options) {
  const auto type = FileParamTypeOf(tipus);
  if (!type) return std::nullopt;  // no file form: the value stays as it is
  const std::string s = text ? *text : std::string();
  const int n = FormBytes(meret);
  std::string bytes;
  switch (*type) {
    case TParamType::Byte: {
      int64_t v = IntegerOf(s);
      if (cim == 0 && options.AddressNotEditable) {
        v = 1;
        ParseCellInt(options.AddressText, v);
      }
      bytes = WriteNumber("", v, 1);
      break;
    }
    case TParamType::Word:
      bytes = WriteNumber("", IntegerOf(s), 2);
      break;
    case TParamType::Longword:
      bytes = WriteNumber("", IntegerOf(s), 4);
      break;
    case TParamType::String:
      bytes = s.substr(0, kMaxByteText);
      break;
    case TParamType::Tomb:
      bytes = ReadBytes(s, n, 4, [](std::string_view digits) { return IntegerOf(digits.substr(0, 3)); });
      break;
    case TParamType::Bitmezo:
      bytes = ReadBytes(s, n, 8, [](std::string_view bits) {
        int64_t b = 0;
        for (int m = 7; m >= 0; --m) {
          const char c = m < static_cast<int>(bits.size()) ? bits[m] : '0';
          b = 2 * b + (c >= '0' && c <= '9' ? c - '0' : 0);
        }
        return b;
      });
      break;
  }
  return PadRight(std::move(bytes), n, '\0');
}

// The "ÉRTÉKEK" entries by key, in code page 1250; none when the file has no such section,
// or (with badKey set) when a file that names the section in UTF-8 holds a value that is
// not UTF-8 or not a text of the code page: loading it would put '?' in silently.
std::optional<std::map<std::string, std::string>> ReadValues(IniFile& ini, std::string& badKey) {
  std::optional<std::string> section;
  bool utf8 = false;
  for (const std::string& name : ini.ReadSections()) {
    if (Cp1250EqualNoCase(name, ValuesSection())) {
      section = name;
      utf8 = false;
      break;
    }
    if (!section && Cp1250EqualNoCase(name, kValuesSectionUtf8)) {
      section = name;
      utf8 = true;
    }
  }
  if (!section) return std::nullopt;
  std::map<std::string, std::string> values;
  for (auto& [key, value] : ini.ReadSectionValues(*section)) {
    std::string text;
    if (utf8 && !Utf8ToCp1250Exact(value, text)) {
      badKey = key;
      return std::nullopt;
    }
    values.emplace(key, utf8 ? std::move(text) : std::move(value));
  }
  return values;
}

}  // namespace

std::optional<std::string> ValueFileText(std::string_view v, int64_t meret, std::string_view tipus) {
  const auto type = FileParamTypeOf(tipus);
  if (!type) return std::nullopt;
  switch (*type) {
    case TParamType::Byte:
      return std::to_string(ReadNumber(v, 1));
    case TParamType::Word:
      return std::to_string(ReadNumber(v, 2));
    case TParamType::Longword:
      return std::to_string(static_cast<int32_t>(ReadNumber(v, 4)));
    case TParamType::String:
      return std::string(v.substr(0, v.find('\0')));
    case TParamType::Tomb:
      return FormatBytesColumn(v, FormBytes(meret));
    case TParamType::Bitmezo:
      return BitText(v, FormBytes(meret));
  }
  return std::nullopt;
}

std::filesystem::path WithIniExtension(const std::filesystem::path& chosen) {
  std::filesystem::path p = chosen;
  return ExistingExtensionCaseVariant(p.replace_extension(".INI"), chosen);
}

bool SaveValueFile(const TParamGrid& grid, const std::filesystem::path& path, TParamMessages& messages) {
  const TValueColumns c(grid);
  if (!c.Complete()) return false;

  // Everything is checked before the first write, so that a refusal leaves no half file.
  std::vector<TEntry> entries;
  for (int r = 0; r < grid.RowCount(); ++r) {
    TEntry e{KeyOf(grid.CellInt(c.cim, r)),
             ValueFileText(grid.Cell(c.aktualis, r), grid.CellInt(c.meret, r), grid.Cell(c.tipus, r)),
             DescriptionText(grid.Cell(c.leiras, r))};
    if (e.value && FileParamTypeOf(grid.Cell(c.tipus, r)) == TParamType::String) e.value = IniProtected(*e.value);
    if (e.value && HasLineBreak(*e.value)) {
      messages.ShowError(Hu("A(z) ") + e.key + Hu(" címen álló \"") + grid.Cell(c.leiras, r) +
                         Hu("\" paraméter értéke sortörést tartalmaz, ezért nem menthető INI-fájlba. A(z) \"") +
                         PathText(path) + Hu("\" fájl nem változott."));
      return false;
    }
    entries.push_back(std::move(e));
  }

  return WriteIniFile(path, messages, [&](IniFile& ini) {
    for (const TEntry& e : entries) {
      if (e.value && !ini.WriteString(ValuesSection(), e.key, *e.value)) return false;
      if (!ini.WriteString(DescriptionsSection(), e.key, e.description)) return false;
    }
    return true;
  });
}

std::optional<std::vector<std::optional<std::string>>> ReadValueFile(const TParamGrid& grid,
                                                                    const std::filesystem::path& path,
                                                                    TParamMessages& messages,
                                                                    const TValueLoadOptions& options) {
  const TValueColumns c(grid);
  if (!c.Complete()) return std::nullopt;

  if (!CheckReadableFile(path, messages)) return std::nullopt;
  std::error_code ec;
  if (const uintmax_t size = std::filesystem::file_size(path, ec); !ec && size > kMaxValueFileBytes) {
    messages.ShowError(Hu("A(z) \"") + PathText(path) + Hu("\" fájl túl nagy paraméterérték-fájlnak (") +
                       std::to_string(size) + Hu(" bájt; legfeljebb ") + std::to_string(kMaxValueFileBytes) +
                       Hu(" bájt lehet). A táblázat értékei nem változtak."));
    return std::nullopt;
  }
  IniFile ini(path);
  std::string badKey;
  const auto values = ReadValues(ini, badKey);
  if (!values && !badKey.empty()) {
    messages.ShowError(Hu("A(z) \"") + PathText(path) + Hu("\" fájl UTF-8 kódolásúként mentett, de a(z) ") +
                       badKey + Hu(" kulcsú értéke nem érvényes UTF-8 szöveg, vagy olyan betűt tartalmaz, amely "
                                   "az 1250-es kódlapon nem írható le. A táblázat értékei nem változtak."));
    return std::nullopt;
  }
  if (!values) {
    messages.ShowError(Hu("A(z) \"") + PathText(path) +
                       Hu("\" fájlban nincs [ÉRTÉKEK] szakasz, így nem paraméterérték-fájl. "
                          "A táblázat értékei nem változtak."));
    return std::nullopt;
  }

  std::vector<std::optional<std::string>> loaded;
  for (int r = 0; r < grid.RowCount(); ++r) {
    const int64_t cim = grid.CellInt(c.cim, r);
    const auto it = values->find(KeyOf(cim));
    loaded.push_back(LoadedValue(it == values->end() ? nullptr : &it->second, cim, grid.CellInt(c.meret, r),
                                 grid.Cell(c.tipus, r), options));
  }
  return loaded;
}

TValueLoadResult LoadValueFile(TParamGrid& grid, const std::filesystem::path& path, TEepromImage& image,
                               TParamMessages& messages, const TValueLoadOptions& options) {
  // All values are worked out before the first cell changes.
  auto loaded = ReadValueFile(grid, path, messages, options);
  if (!loaded) return TValueLoadResult::FileRefused;
  const int aktualis = grid.ColumnIndex("Aktualis_ertek");
  for (int r = 0; r < grid.RowCount(); ++r)
    if ((*loaded)[r]) grid.SetCell(aktualis, r, std::move(*(*loaded)[r]));

  const bool converted = GridToImage(image, grid, messages);
  if (grid.RowCount() > 0) grid.SelectCell(0, 0);
  return converted ? TValueLoadResult::Loaded : TValueLoadResult::ImageRefused;
}
