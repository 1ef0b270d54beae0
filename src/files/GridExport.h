#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "params/ParamGridColumns.h"

class TParamGrid;

// Export of the grid's visible columns to spreadsheet, document and text formats. Each
// format is a function from the document below to the file's bytes, so that the window, the
// command line and the tests share it; the window's clipboard gets the Clipboard bytes.

enum class TExportFormat { Html, Word, Excel, Text, Rtf, Csv, Tsv, Dif, Sylk, Clipboard };

struct TExportFormatInfo {
  TExportFormat Format;
  const char* Name;       // as the export dialog lists it
  const char* CliName;    // paramdeck-cli table export --format
  const char* Filter;     // the save dialog's filter; empty for the clipboard
  const char* Extension;  // with the dot; empty for the clipboard
};

// The formats in the order the export dialog offers them.
const std::array<TExportFormatInfo, 10>& ExportFormats();
inline constexpr TExportFormat kPreselectedExportFormat = TExportFormat::Excel;
const TExportFormatInfo& ExportFormatInfo(TExportFormat format);

// Every field is cut to this many characters, the last three of a cut one being "...".
inline constexpr size_t kExportFieldLength = 255;

struct TExportField {
  std::string Caption;  // code page 1250
  TColumnKind Kind;     // numbers align right; check boxes read "True" / "False"
};

// What an export carries. Texts are code page 1250.
struct TExportDocument {
  std::string Header;  // the header line, also the title
  std::string Footer;  // the footer line
  std::string Date;    // the export date, "yyyy.MM.dd."
  std::vector<TExportField> Fields;
  std::vector<std::vector<std::string>> Rows;  // one text per field
};

// The date form of the exports: "yyyy.MM.dd.".
std::string ExportDate(int year, int month, int day);

// What the window's export carries beyond the grid's own: a column after the visible ones
// (a comparison's "Eltérés", where a colour would not survive) and only the rows the view
// shows (its filters). Texts are code page 1250.
struct TExportExtras {
  std::string ExtraCaption;  // empty: no extra column
  std::function<std::string(int row)> ExtraCell;
  std::function<bool(int row)> RowShown;  // empty: every row
};

// The grid's visible columns in index order, their header captions, and every row's cell
// texts in the grid's order as the grid shows them (ShownCellText: the definition's values in
// readable form, control characters other than tab and line breaks as # and their code), cut
// to the field length, check boxes as "True" / "False"; then what `extras` adds.
TExportDocument ExportDocumentOf(const TParamGrid& grid, std::string header, std::string footer, std::string date,
                                 const TExportExtras& extras = {});

// The file's bytes in the format; false with a reason (UTF-8) when the format's library
// failed.
bool RenderExport(TExportFormat format, const TExportDocument& document, std::string& bytes, std::string& error);
