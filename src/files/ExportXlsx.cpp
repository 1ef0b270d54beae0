// "Microsoft Excel": a workbook written by libxlsxwriter: the header line and the date
// above the table, captions in bold, every table cell bordered, whole numbers of number
// columns as numbers, columns 20 wide, all margins 0.3, the page number in the footer's
// middle,
// MS Sans Serif at 11 pixels (8.25 points). The sheet is not protected.

#include <unistd.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "files/ExportRender.h"
#include "params/ParamGrid.h"
#include "platform/Cp1250.h"

namespace exportrender {

namespace {

constexpr double kFontSize = 8.25;

lxw_format* Format(lxw_workbook* book, bool bold, bool border) {
  lxw_format* f = workbook_add_format(book);
  format_set_font_name(f, "MS Sans Serif");
  format_set_font_size(f, kFontSize);
  if (bold) format_set_bold(f);
  if (border) format_set_border(f, LXW_BORDER_THIN);
  format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
  return f;
}

// libxlsxwriter writes to a named file only: a private one in the temporary folder.
struct TTempFile {
  std::string path;
  TTempFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "paramdeck-export-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) {
      ::close(fd);
      path = pattern;
    }
  }
  ~TTempFile() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

// A line break inside a cell is LF alone; a CR would be stored as the escape _x000D_.
std::string CellText(std::string_view cp1250) {
  std::string out;
  for (size_t i = 0; i < cp1250.size(); ++i) {
    if (cp1250[i] == '\r' && i + 1 < cp1250.size() && cp1250[i + 1] == '\n') continue;
    out.push_back(cp1250[i] == '\r' ? '\n' : cp1250[i]);
  }
  return Cp1250ToUtf8(out);
}

// Doubles hold whole numbers exactly up to 2^53; larger ones stay text.
bool Exact(int64_t n) { return n > -(int64_t{1} << 53) && n < (int64_t{1} << 53); }

}  // namespace

bool Xlsx(const TExportDocument& d, std::string& bytes, std::string& error) {
  TTempFile file;
  if (file.path.empty()) {
    error = "cannot create a temporary file for the workbook";
    return false;
  }
  lxw_workbook* book = workbook_new(file.path.c_str());
  if (!book) {
    error = "cannot create the workbook";
    return false;
  }
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  lxw_format* title = Format(book, true, false);
  lxw_format* plain = Format(book, false, false);
  lxw_format* caption = Format(book, true, true);
  lxw_format* cell = Format(book, false, true);
  const auto columns = static_cast<lxw_col_t>(d.Fields.empty() ? 1 : d.Fields.size());
  worksheet_set_column(sheet, 0, columns - 1, 20, nullptr);
  worksheet_set_margins(sheet, 0.3, 0.3, 0.3, 0.3);
  worksheet_set_footer(sheet, "&C&P");

  lxw_row_t row = 0;
  worksheet_write_string(sheet, row++, 0, Cp1250ToUtf8(d.Header).c_str(), title);
  worksheet_write_string(sheet, row++, 0, Cp1250ToUtf8(CreatedLine(d)).c_str(), plain);
  ++row;
  for (size_t f = 0; f < d.Fields.size(); ++f)
    worksheet_write_string(sheet, row, static_cast<lxw_col_t>(f), CellText(d.Fields[f].Caption).c_str(), caption);
  ++row;
  for (const auto& cells : d.Rows) {
    for (size_t f = 0; f < cells.size(); ++f) {
      const auto col = static_cast<lxw_col_t>(f);
      int64_t n = 0;
      if (IsNumberCell(d.Fields[f], cells[f]) && ParseCellInt(cells[f], n) && Exact(n))
        worksheet_write_number(sheet, row, col, static_cast<double>(n), cell);
      else
        worksheet_write_string(sheet, row, col, CellText(cells[f]).c_str(), cell);
    }
    ++row;
  }
  ++row;
  worksheet_write_string(sheet, row, 0, Cp1250ToUtf8(d.Footer).c_str(), plain);

  const lxw_error closed = workbook_close(book);
  if (closed != LXW_NO_ERROR) {
    error = std::string("cannot write the workbook: ") + lxw_strerror(closed);
    return false;
  }
  std::ifstream in(file.path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    error = "cannot read the workbook back";
    return false;
  }
  return true;
}

}  // namespace exportrender
