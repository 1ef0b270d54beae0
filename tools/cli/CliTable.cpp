/*
 * Connects the parameter layer to the terminal. Message boxes become lines on standard error, the
 * --db and --image arguments are read and checked, and TCliTable opens a database and loads an
 * image into its grid. PrintGrid and PrintGridRows write that grid to standard output as
 * tab-separated text. The InfoShown counter links the messages to Open: Open compares it before
 * and after to tell whether a conversion was refused.
 */
#include "CliTable.h"

#include <cstdio>

#include "log/logUnit.h"
#include "params/ParamGridColumns.h"
#include "platform/Cp1250.h"
#include "platform/SafeFile.h"

void TTerminalMessages::ShowInfo(const std::string& text) {
  // The box is counted even when Quiet, so Open's converted result stays correct while the text is
  // suppressed.
  ++InfoShown;
  if (!Quiet) Print(text);
}

// Errors ignore Quiet and are always printed.
void TTerminalMessages::ShowError(const std::string& text) { Print(text); }

void TTerminalMessages::Print(const std::string& text) { std::fprintf(stderr, "%s\n", Cp1250ToUtf8(text).c_str()); }

bool DatabaseArgument(const std::vector<std::string>& argv, CliArgs& args, std::string& db, std::string& error) {
  if (!args.Parse(argv)) {
    error = args.Error();
    return false;
  }
  if (!args.Positional().empty()) {
    error = "unexpected argument '" + args.Positional()[0] + "'";
    return false;
  }
  auto value = args.Value("db");
  if (!value || value->empty()) {
    error = "--db FILE is required";
    return false;
  }
  db = *value;
  return true;
}

TImageArgument ReadImageArgument(const CliArgs& args, const char* command, std::string& bytes) {
  const auto path = args.Value("image");
  if (!path) return TImageArgument::None;
  std::string why;
  // The read is bounded by the image size, and why carries the reason that is printed on failure.
  if (!ReadFileAtMost(*path, TEepromImage::kSize, bytes, why)) {
    std::fprintf(stderr, "paramdeck-cli %s: the image file cannot be used: %s\n", command, why.c_str());
    return TImageArgument::Unusable;
  }
  return TImageArgument::Read;
}

bool TCliTable::Open(const std::string& db, const std::optional<std::string>& image, bool& converted) {
  model_.BuildParamGridColumns();
  model_.ClearImage();
  if (!model_.OpenDatabase(db)) return false;
  // Opening clears the image into the grid, which already refuses a table beyond the limits.
  converted = messages_.InfoShown == 0;
  if (image) {
    model_.Image.Clear();
    model_.Image.Write(0, *image);
    // The limits depend on addresses and sizes only: a refused table stops again at the same
    // row with the same message, which has been printed once.
    messages_.Quiet = !converted;
    // Quiet is reset right after, so later boxes print normally.
    converted = model_.ImageToGrid();
    messages_.Quiet = false;
  }
  return true;
}

namespace {

std::string CellText(const TParamGrid& grid, int col, int row) {
  const std::string& cell = grid.Cell(col, row);
  if (IsByteTextColumn(grid.Column(col).Name)) return HexText(cell);
  return Cp1250ToUtf8(PrintableText(cell, true));
}

}  // namespace

void PrintGridRows(const TParamGrid& grid, const std::vector<int>& rows) {
  std::string out;
  // The header line comes first; the separator is added only between columns, never before the
  // first one.
  for (int c = 0; c < grid.ColumnCount(); ++c) out += (c ? "\t" : "") + grid.Column(c).Name;
  out += '\n';
  for (int r : rows) {
    for (int c = 0; c < grid.ColumnCount(); ++c) out += (c ? "\t" : "") + CellText(grid, c, r);
    out += '\n';
  }
  // The whole text is built first and written in one call.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void PrintGrid(const TParamGrid& grid) {
  // Row indices 0..RowCount-1 print the grid in its current order.
  std::vector<int> rows(static_cast<size_t>(grid.RowCount()));
  for (int r = 0; r < grid.RowCount(); ++r) rows[static_cast<size_t>(r)] = r;
  PrintGridRows(grid, rows);
}
