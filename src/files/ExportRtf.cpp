// Rich Text: code page 1250 declared (\ansicpg1250), a table with grid lines and cells 1400
// twips wide, the colours of the HTML export, margins 101/101/461/562, MS Sans Serif at
// 11 pixels (8 points), the header row bold.

#include "files/ExportRender.h"
#include "platform/Cp1250.h"

namespace exportrender {

namespace {

constexpr int kCellWidth = 1400;
// Colour table indices.
constexpr int kBlack = 1, kTable = 2, kWhite = 3, kHeader = 4;

std::string RtfText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\\' || b == '{' || b == '}') {
      out += '\\';
      out += text[i];
    } else if (b == '\r' || b == '\n') {
      if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\\line ";
    } else if (b == '\t') {
      out += "\\tab ";
    } else if (b < 0x80) {
      out += text[i];
    } else {
      const char32_t cp = Cp1250ToCodePoint(b);
      // The five bytes the code page leaves undefined stand for themselves as code points.
      if (b >= 0xA0 || cp != b) {
        static const char* digits = "0123456789abcdef";
        out += "\\'";
        out += digits[b >> 4];
        out += digits[b & 15];
      } else {
        // Not a letter of the code page: written by its Unicode number.
        out += "\\u" + std::to_string(static_cast<int16_t>(cp)) + "?";
      }
    }
  }
  return out;
}

std::string Row(const std::vector<std::string>& cells, int shading, bool header, const std::vector<TExportField>& fields) {
  std::string out = "\\trowd\\trgaph60\\trleft0";
  if (header) out += "\\trhdr";
  for (size_t f = 0; f < cells.size(); ++f)
    out += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10"
           "\\clcbpat" +
           std::to_string(shading) + "\\cellx" + std::to_string(kCellWidth * static_cast<int>(f + 1));
  out += "\n";
  for (size_t f = 0; f < cells.size(); ++f) {
    const bool right = !header && fields[f].Kind == TColumnKind::Number;
    out += std::string("\\pard\\intbl") + (right ? "\\qr" : "\\ql") + "\\plain\\f0\\fs16" +
           (header ? "\\b\\cf" + std::to_string(kWhite) : "\\cf" + std::to_string(kBlack)) + " " + RtfText(cells[f]) +
           "\\cell\n";
  }
  return out + "\\row\n";
}

}  // namespace

std::string Rtf(const TExportDocument& d) {
  std::string out =
      "{\\rtf1\\ansi\\ansicpg1250\\deff0\n"
      "{\\fonttbl{\\f0\\fswiss\\fcharset238 MS Sans Serif;}}\n"
      "{\\colortbl;\\red0\\green0\\blue0;\\red207\\green255\\blue255;\\red255\\green255\\blue255;"
      "\\red153\\green102\\blue51;}\n"
      "\\margt101\\margb101\\margl461\\margr562\n"
      "\\pard\\plain\\f0\\fs16\\b " +
      RtfText(d.Header) + "\\par\n\\pard\\plain\\f0\\fs16 " + RtfText(CreatedLine(d)) + "\\par\n";
  std::vector<std::string> captions;
  for (const auto& f : d.Fields) captions.push_back(f.Caption);
  if (!d.Fields.empty()) {
    out += Row(captions, kHeader, true, d.Fields);
    for (size_t r = 0; r < d.Rows.size(); ++r) out += Row(d.Rows[r], r % 2 ? kWhite : kTable, false, d.Fields);
  }
  return out + "\\pard\\plain\\f0\\fs16 " + RtfText(d.Footer) + "\\par\n}\n";
}

}  // namespace exportrender
