/*
 * Formats the fleet's device records for output. It produces status tables in UTF-8 (CSV, JSON and
 * column-aligned text) and a report document that is rendered as CSV, XLSX or HTML. Every status
 * format takes its cells from StatusFields, in the same order as StatusNames. The report document
 * keeps its text in code page 1250, converting the UTF-8 title and parameter lines into it.
 * FleetReportCsv converts the cells back to UTF-8. Device messages are stored in code page 1250
 * and are converted wherever UTF-8 is written.
 */
#include "fleet/FleetReport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "platform/Cp1250.h"

namespace {

// Quoted only when the field holds a comma, quote, CR or LF, with inner quotes doubled. So `say
// "a"` becomes `"say ""a"""`.
std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A message of several lines (a read-back's mismatches) on one line, its lines joined by "; ".
std::string OneLine(const std::string& text) {
  // A run of CR and LF becomes one separator, and a trailing run is dropped. So "a\r\n\r\nb\n"
  // gives "a; b".
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      while (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) ++i;
      if (i + 1 < text.size()) out += "; ";
    } else {
      out += text[i];
    }
  }
  return out;
}

// The status columns of one device, UTF-8: one line each.
std::vector<std::string> StatusFields(const TFleetDevice& d) {
  // The "changed" column holds the count of written parameters, and the message is converted to
  // UTF-8.
  return {std::to_string(d.Address), RemoteText(d),
          FleetStateName(d.State),   IsoUtc(d.Started),
          IsoUtc(d.Ended),           std::to_string(d.Written),
          VerifiedText(d.Verified),  OneLine(Cp1250ToUtf8(d.Message))};
}

const std::vector<std::string>& StatusNames() {
  // Must keep the order and count of StatusFields, because JSON and text pair names and values by
  // index.
  static const std::vector<std::string> names = {"address", "remote",  "state",    "started",
                                                 "ended",   "changed", "verified", "message"};
  return names;
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + CsvField(fields[i]);
  return line + "\n";
}

}  // namespace

const char* VerifiedText(TVerified v) { return v == TVerified::vYes ? "yes" : v == TVerified::vNo ? "no" : ""; }

std::string RemoteText(const TFleetDevice& d) {
  return d.RemoteHost.empty() ? std::string() : d.RemoteHost + ":" + std::to_string(d.RemotePort);
}

std::string FleetStatusCsv(const std::vector<TFleetDevice>& devices) {
  std::string out = CsvLine(StatusNames());
  for (const TFleetDevice& d : devices) out += CsvLine(StatusFields(d));
  return out;
}

std::string FleetStatusJson(const std::vector<TFleetDevice>& devices) {
  std::string out = "[";
  for (size_t i = 0; i < devices.size(); ++i) {
    const std::vector<std::string> f = StatusFields(devices[i]);
    out += i ? ",\n " : "\n ";
    out += "{";
    for (size_t k = 0; k < f.size(); ++k) {
      out += (k ? ", " : "") + JsonString(StatusNames()[k]) + ": ";
      // Address and changed are numbers, so they are written unquoted as JSON numbers.
      out += StatusNames()[k] == "address" || StatusNames()[k] == "changed" ? f[k] : JsonString(f[k]);
    }
    out += "}";
  }
  // No devices gives "[]".
  return out + (devices.empty() ? "]\n" : "\n]\n");
}

std::string FleetStatusText(const std::vector<TFleetDevice>& devices) {
  std::vector<std::vector<std::string>> rows = {StatusNames()};
  std::map<std::string, int> counts;
  for (const TFleetDevice& d : devices) {
    rows.push_back(StatusFields(d));
    ++counts[FleetStateName(d.State)];
  }
  std::vector<size_t> width(StatusNames().size(), 0);
  for (const auto& r : rows)
    for (size_t k = 0; k + 1 < r.size(); ++k) width[k] = std::max(width[k], r[k].size());
  std::string out;
  for (const auto& r : rows) {
    std::string line;
    for (size_t k = 0; k < r.size(); ++k) {
      line += r[k];
      // Each column is padded to its width plus two spaces. With "address" (7) as the widest, "12"
      // gets 7 spaces. Trailing spaces, such as those before an empty message, are then trimmed.
      if (k + 1 < r.size()) line += std::string(width[k] - r[k].size() + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  out += std::to_string(devices.size()) + " devices";
  // Lists every state from value 0 up to fsNotSeen, including those with a count of zero.
  for (int s = 0; s <= static_cast<int>(TFleetState::fsNotSeen); ++s) {
    const char* name = FleetStateName(static_cast<TFleetState>(s));
    out += ", " + std::to_string(counts[name]) + " " + name;
  }
  return out + "\n";
}

std::string ChangedText(const TChangedParam& c) {
  // For example, "12 <description>: <before> -> <after>", with each part converted from code page
  // 1250.
  return std::to_string(c.Cim) + " " + Cp1250ToUtf8(c.Leiras) + ": " + Cp1250ToUtf8(c.Before) + " -> " +
         Cp1250ToUtf8(c.After);
}

// The columns differ from the status tables: verified comes before message, and changed lists each
// parameter line (joined by newlines) instead of a count. Only address is numeric. The message is
// already in code page 1250, so it goes in unconverted.
TExportDocument FleetReportDocument(const std::vector<TFleetDevice>& devices, const std::string& title) {
  TExportDocument doc;
  doc.Header = Utf8ToCp1250(title);
  doc.Footer = Utf8ToCp1250(std::to_string(devices.size()) + " devices");
  for (const char* name : {"address", "remote", "state", "started", "ended", "verified", "message", "changed"})
    doc.Fields.push_back({name, std::string(name) == "address" ? TColumnKind::Number : TColumnKind::Text});
  for (const TFleetDevice& d : devices) {
    std::string changed;
    for (const TChangedParam& c : d.Changed) changed += (changed.empty() ? "" : "\n") + ChangedText(c);
    doc.Rows.push_back({std::to_string(d.Address), RemoteText(d), FleetStateName(d.State), IsoUtc(d.Started),
                        IsoUtc(d.Ended), VerifiedText(d.Verified), d.Message, Utf8ToCp1250(changed)});
  }
  return doc;
}

std::string FleetReportCsv(const TExportDocument& doc) {
  std::vector<std::string> names;
  // Captions and cells are converted back to UTF-8, so the CSV matches the status output's
  // encoding.
  for (const TExportField& f : doc.Fields) names.push_back(Cp1250ToUtf8(f.Caption));
  std::string out = CsvLine(names);
  for (const auto& row : doc.Rows) {
    std::vector<std::string> fields;
    for (const std::string& cell : row) fields.push_back(Cp1250ToUtf8(cell));
    out += CsvLine(fields);
  }
  return out;
}

std::optional<TFleetReportFormat> FleetReportFormatOf(const std::string& name) {
  // A leading dot and letter case are ignored, so ".HTM" gives HTML. Any other name gives none.
  std::string n = name;
  if (!n.empty() && n[0] == '.') n.erase(0, 1);
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (n == "csv") return TFleetReportFormat::rfCsv;
  if (n == "xlsx") return TFleetReportFormat::rfXlsx;
  if (n == "html" || n == "htm") return TFleetReportFormat::rfHtml;
  return std::nullopt;
}

bool FleetReportBytes(const std::vector<TFleetDevice>& devices, TFleetReportFormat format, std::string& bytes,
                      std::string& error) {
  const TExportDocument doc = FleetReportDocument(devices, "ParamDeck fleet report");
  // CSV is built here, and the other formats go to the shared export renderer, which reports its
  // own error.
  if (format == TFleetReportFormat::rfCsv) {
    bytes = FleetReportCsv(doc);
    return true;
  }
  return RenderExport(format == TFleetReportFormat::rfXlsx ? TExportFormat::Excel : TExportFormat::Html, doc, bytes,
                      error);
}
