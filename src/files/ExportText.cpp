// The text renderings: plain text, comma- and tab-separated text, DIF and SYLK. All are
// code page 1250 with CR LF line ends, as the spreadsheets that read them expect.

#include <algorithm>

#include "files/ExportRender.h"
#include "params/ByteText.h"
#include "params/ParamGrid.h"
#include "platform/Cp1250.h"

namespace exportrender {

namespace {

constexpr const char* kEol = "\r\n";

// For formats whose records are lines: a line break or tab inside a field becomes a blank.
std::string OneLine(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out.push_back(text[i] == '\r' || text[i] == '\n' || text[i] == '\t' ? ' ' : text[i]);
  }
  return out;
}

std::string Doubled(std::string_view text, char c) {
  std::string out;
  for (char x : text) {
    out.push_back(x);
    if (x == c) out.push_back(c);
  }
  return out;
}

// A spreadsheet runs a cell that begins like a formula ("=HYPERLINK(...)", "=CMD|...", "+",
// "-", "@", or a tab or CR it strips first); a leading apostrophe makes it text there, as the
// spreadsheets write such cells themselves.
std::string Neutralised(std::string_view text) {
  if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos)
    return "'" + std::string(text);
  return std::string(text);
}

}  // namespace

std::string CreatedLine(const TExportDocument& document) { return "Created: " + document.Date; }

bool IsNumberCell(const TExportField& field, std::string_view text) {
  int64_t value;
  return field.Kind == TColumnKind::Number && ParseCellInt(text, value);
}

std::string MarkupText(std::string_view cp1250) {
  std::string out;
  for (char c : Cp1250ToUtf8(cp1250)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string Text(const TExportDocument& d) {
  const size_t n = d.Fields.size();
  std::vector<size_t> widths(n);
  for (size_t f = 0; f < n; ++f) {
    widths[f] = d.Fields[f].Caption.size();
    for (const auto& row : d.Rows) widths[f] = std::max(widths[f], OneLine(row[f]).size());
  }
  const auto line = [&](const std::vector<std::string>& cells, bool captions) {
    std::string out;
    for (size_t f = 0; f < n; ++f) {
      const std::string cell = OneLine(cells[f]);
      const int w = static_cast<int>(widths[f]);
      if (f > 0) out += "  ";
      out += !captions && d.Fields[f].Kind == TColumnKind::Number ? PadLeft(cell, w, ' ') : PadRight(cell, w, ' ');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + kEol;
  };
  std::vector<std::string> captions, rules;
  for (size_t f = 0; f < n; ++f) {
    captions.push_back(d.Fields[f].Caption);
    rules.emplace_back(widths[f], '-');
  }
  std::string out = OneLine(d.Header) + kEol + CreatedLine(d) + kEol + kEol + line(captions, true) + line(rules, true);
  for (const auto& row : d.Rows) out += line(row, false);
  return out + kEol + OneLine(d.Footer) + kEol;
}

// The data formats carry the table only (captions, then the rows): the header, date and
// footer lines would be read as records by whatever imports them.
std::string Delimited(const TExportDocument& d, char separator) {
  const auto field = [&](std::string_view raw, const TExportField* kind) {
    // A number of a number column ("-5") keeps its sign: it is read as the number it is.
    const std::string text = kind && IsNumberCell(*kind, raw) ? std::string(raw) : Neutralised(raw);
    if (text.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string_view::npos) return std::string(text);
    return "\"" + Doubled(text, '"') + "\"";
  };
  const auto line = [&](const auto& cells, bool captions) {
    std::string out;
    for (size_t f = 0; f < cells.size(); ++f)
      out += (f ? std::string(1, separator) : "") + field(cells[f], captions ? nullptr : &d.Fields[f]);
    return out + kEol;
  };
  std::vector<std::string> captions;
  for (const auto& f : d.Fields) captions.push_back(f.Caption);
  std::string out = line(captions, true);
  for (const auto& row : d.Rows) out += line(row, false);
  return out;
}

std::string Dif(const TExportDocument& d) {
  const auto header = [](const char* topic, size_t number) {
    return std::string(topic) + kEol + "0," + std::to_string(number) + kEol + "\"\"" + kEol;
  };
  const auto string = [](std::string_view text) {
    return std::string("1,0") + kEol + "\"" + Doubled(OneLine(text), '"') + "\"" + kEol;
  };
  std::string out = header("TABLE", 1) + header("VECTORS", d.Fields.size()) + header("TUPLES", d.Rows.size() + 1) +
                    header("DATA", 0);
  out += std::string("-1,0") + kEol + "BOT" + kEol;
  for (const auto& f : d.Fields) out += string(f.Caption);
  for (const auto& row : d.Rows) {
    out += std::string("-1,0") + kEol + "BOT" + kEol;
    for (size_t f = 0; f < row.size(); ++f) {
      if (IsNumberCell(d.Fields[f], row[f])) {
        int64_t v = 0;
        ParseCellInt(row[f], v);
        out += "0," + std::to_string(v) + kEol + "V" + kEol;
      } else {
        out += string(row[f]);
      }
    }
  }
  return out + "-1,0" + kEol + "EOD" + kEol;
}

std::string Sylk(const TExportDocument& d) {
  // In a record, ";" separates fields, so one inside a text is doubled.
  const auto cell = [](size_t y, size_t x, const std::string& value) {
    return "C;Y" + std::to_string(y) + ";X" + std::to_string(x) + ";K" + value + kEol;
  };
  const auto text = [](std::string_view t) { return "\"" + Doubled(Doubled(OneLine(t), '"'), ';') + "\""; };
  std::string out = std::string("ID;PParamDeck;N;E") + kEol;
  for (size_t f = 0; f < d.Fields.size(); ++f) out += cell(1, f + 1, text(d.Fields[f].Caption));
  for (size_t r = 0; r < d.Rows.size(); ++r)
    for (size_t f = 0; f < d.Rows[r].size(); ++f) {
      const std::string& v = d.Rows[r][f];
      int64_t n = 0;
      out += cell(r + 2, f + 1, IsNumberCell(d.Fields[f], v) && ParseCellInt(v, n) ? std::to_string(n) : text(v));
    }
  return out + "E" + kEol;
}

}  // namespace exportrender
