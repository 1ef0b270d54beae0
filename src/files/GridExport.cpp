/*
 * Turns the grid into an export document and the document into a format's bytes. ExportDocumentOf
 * collects the visible columns' captions and kinds, then every shown row's cell texts, cut to the
 * field length, with any extra column from the extras last. RenderExport hands that document to
 * the renderer of the chosen format. The format table gives each format its dialog name, command
 * line name, filter and extension.
 */
#include "files/GridExport.h"

#include <cstdio>

#include "files/ExportRender.h"
#include "params/ParamGrid.h"
#include "params/ShownCell.h"

const std::array<TExportFormatInfo, 10>& ExportFormats() {
  using F = TExportFormat;
  // Built once on the first call; its order is the dialog's order, and Clipboard is last because
  // ExportFormatInfo falls back to the last entry.
  static const std::array<TExportFormatInfo, 10> formats = {{
      {F::Html, "HTML", "html", "HTML Documents (*.html *.htm)", ".html"},
      {F::Word, "Microsoft Word", "word", "Word Documents (*.docx)", ".docx"},
      {F::Excel, "Microsoft Excel", "xlsx", "Excel Files (*.xlsx)", ".xlsx"},
      {F::Text, "Text", "text", "Text Files (*.txt)", ".txt"},
      {F::Rtf, "Rich Text", "rtf", "Rich Text Format (*.rtf)", ".rtf"},
      {F::Csv, "Comma-Separated Text", "csv", "CSV (Comma delimited) (*.csv)", ".csv"},
      {F::Tsv, "Tab-Separated Text", "tsv", "Text (Tab delimited) (*.txt)", ".txt"},
      {F::Dif, "Data Interchange Format", "dif", "Data Interchange Format (*.dif)", ".dif"},
      {F::Sylk, "SYLK Format", "sylk", "SYLK Files (*.slk)", ".slk"},
      {F::Clipboard, "Clipboard", "", "", ""},
  }};
  return formats;
}

const TExportFormatInfo& ExportFormatInfo(TExportFormat format) {
  for (const auto& f : ExportFormats())
    if (f.Format == format) return f;
  // A value missing from the table gets the Clipboard entry, with an empty filter and extension.
  return ExportFormats().back();
}

std::string ExportDate(int year, int month, int day) {
  char text[32];
  // The year is padded to four digits and month and day to two, each part followed by a dot.
  std::snprintf(text, sizeof text, "%04d.%02d.%02d.", year, month, day);
  return text;
}

namespace {

// Cut to the field length; control characters are already shown as the grid shows them (tabs
// and line breaks are the formats' business, others would make XML invalid).
std::string FieldText(std::string text) {
  // A 300-byte text keeps its first 252 bytes and gains "...", 255 in all; a text of exactly 255
  // is left whole.
  if (text.size() > kExportFieldLength) text = text.substr(0, kExportFieldLength - 3) + "...";
  return text;
}

}  // namespace

TExportDocument ExportDocumentOf(const TParamGrid& grid, std::string header, std::string footer, std::string date,
                                 const TExportExtras& extras) {
  TExportDocument d{std::move(header), std::move(footer), std::move(date), {}, {}};
  // Holds the grid indices of the visible columns, so that each row reads the same columns in the
  // same order as Fields.
  std::vector<int> columns;
  for (int c = 0; c < grid.ColumnCount(); ++c) {
    if (!grid.Column(c).Visible) continue;
    columns.push_back(c);
    d.Fields.push_back({grid.Column(c).Header, grid.Column(c).Kind});
  }
  const bool extra = !extras.ExtraCaption.empty();
  // The extra column is always Text, so no renderer treats its cells as numbers.
  if (extra) d.Fields.push_back({extras.ExtraCaption, TColumnKind::Text});
  for (int r = 0; r < grid.RowCount(); ++r) {
    // An empty RowShown keeps every row; a row it rejects is skipped entirely, not left blank.
    if (extras.RowShown && !extras.RowShown(r)) continue;
    std::vector<std::string>& row = d.Rows.emplace_back();
    for (int c : columns)
      row.push_back(grid.Column(c).Kind == TColumnKind::CheckBox
                        ? std::string(grid.CellChecked(c, r) ? TParamGrid::kTrue : TParamGrid::kFalse)
                        : FieldText(ShownCellText(grid, c, r)));
    // Without ExtraCell each row still gets an empty cell here, so every row has one text per
    // field, as the renderers index Fields by cell position.
    if (extra) row.push_back(extras.ExtraCell ? FieldText(VisibleControlBytes(extras.ExtraCell(r))) : std::string());
  }
  return d;
}

bool RenderExport(TExportFormat format, const TExportDocument& document, std::string& bytes, std::string& error) {
  using namespace exportrender;
  // Word and Excel return their renderer's result; every other case returns true, and Tsv and
  // Clipboard share the same tab-separated text.
  switch (format) {
    case TExportFormat::Html:
      bytes = Html(document);
      return true;
    case TExportFormat::Word:
      return Docx(document, bytes, error);
    case TExportFormat::Excel:
      return Xlsx(document, bytes, error);
    case TExportFormat::Text:
      bytes = Text(document);
      return true;
    case TExportFormat::Rtf:
      bytes = Rtf(document);
      return true;
    case TExportFormat::Csv:
      bytes = Delimited(document, ',');
      return true;
    case TExportFormat::Tsv:
    case TExportFormat::Clipboard:
      bytes = Delimited(document, '\t');
      return true;
    case TExportFormat::Dif:
      bytes = Dif(document);
      return true;
    case TExportFormat::Sylk:
      bytes = Sylk(document);
      return true;
  }
  // Reached only by a value that matches none of the cases, since each case returns.
  error = "unknown export format";
  return false;
}
