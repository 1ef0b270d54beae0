// HTML: white page, a turquoise table with every other row white, a brown header row in
// white bold, black text in Arial, grid lines, the title shown, links where a text looks
// like one. UTF-8, declared in the page.

#include "files/ExportRender.h"

namespace exportrender {

namespace {

// substr clamps to the text's length, so a text shorter than the prefix never matches.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A text that is nothing but an address becomes a link.
std::string LinkTarget(std::string_view text) {
  // Only a text that is one whole address qualifies: any blank, line break, quote or angle bracket
  // rules it out.
  if (text.empty() || text.find_first_of(" \t\r\n\"<>") != std::string_view::npos) return {};
  for (const char* scheme : {"http://", "https://", "ftp://", "mailto:"})
    if (StartsWith(text, scheme) && text.size() > std::string_view(scheme).size()) return std::string(text);
  if (StartsWith(text, "www.") && text.size() > 4) return "http://" + std::string(text);
  const size_t at = text.find('@');
  if (at != std::string_view::npos && at > 0 && text.find('.', at) != std::string_view::npos &&
      text.find('@', at + 1) == std::string_view::npos && text.back() != '.')
    return "mailto:" + std::string(text);
  return {};
}

std::string CellHtml(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The CR of a CR LF is dropped so the LF gives the single <br>; a lone CR or LF gives one too.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\r' || text[i] == '\n') {
      out += "<br>";
      continue;
    }
    // The text up to the next break is escaped in one piece; i then stops just before the break,
    // which the next pass handles.
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = text.size();
    out += MarkupText(text.substr(i, end - i));
    i = end - 1;
  }
  const std::string target = LinkTarget(text);
  // Linking is decided on the raw text, and the link wraps the whole escaped cell.
  return target.empty() ? out : "<a href=\"" + MarkupText(target) + "\">" + out + "</a>";
}

}  // namespace

std::string Html(const TExportDocument& d) {
  std::string out =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + MarkupText(d.Header) +
      "</title>\n<style>\n"
      "body { background-color: #FFFFFF; color: #000000; font-family: Arial,Helvetica; }\n"
      "table { background-color: #CFFFFF; border-collapse: collapse; }\n"
      "th, td { border: 1px solid #000000; padding: 2px 4px; vertical-align: top; }\n"
      "th { background-color: #996633; color: #FFFFFF; font-weight: bold; }\n"
      "tr.alt td { background-color: #FFFFFF; }\n"
      "td.num { text-align: right; }\n"
      "</style>\n</head>\n<body>\n<h1>" +
      MarkupText(d.Header) + "</h1>\n<p>" + MarkupText(CreatedLine(d)) + "</p>\n<table>\n<tr>";
  for (const auto& f : d.Fields) out += "<th>" + MarkupText(f.Caption) + "</th>";
  out += "</tr>\n";
  for (size_t r = 0; r < d.Rows.size(); ++r) {
    // Rows 1, 3 and so on (the second, fourth…) get the white alt class; the rest show the table's
    // turquoise.
    out += r % 2 ? "<tr class=\"alt\">" : "<tr>";
    for (size_t f = 0; f < d.Rows[r].size(); ++f)
      out += std::string(d.Fields[f].Kind == TColumnKind::Number ? "<td class=\"num\">" : "<td>") +
             CellHtml(d.Rows[r][f]) + "</td>";
    out += "</tr>\n";
  }
  return out + "</table>\n<p>" + MarkupText(d.Footer) + "</p>\n</body>\n</html>\n";
}

}  // namespace exportrender
