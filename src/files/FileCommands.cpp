/*
 * Decides what the window's file commands need apart from the window: the folder a dialog starts
 * in, a format's save filter and file name, the grid's export document and its writing, and the
 * message texts. TableExportDocument builds the document, and WriteExportFile or
 * ExportClipboardText turn it into bytes through RenderExport. TDialogFolder keeps the folder of
 * the last chosen file and hands it back as the next start.
 */
#include "files/FileCommands.h"

#include <sstream>

#include "files/FileText.h"
#include "params/ParamMessages.h"
#include "platform/Cp1250.h"
#include "platform/SafeFile.h"

// The error_code overload makes a missing or unreadable folder count as absent instead of
// throwing, so the working folder is returned then.
std::filesystem::path ValueFileOpenFolder(const std::filesystem::path& workingFolder) {
  const std::filesystem::path folder = workingFolder / "Paraméterek";
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) ? folder : workingFolder;
}

// A bare name such as "a.ini" has no parent, so the previous start is kept rather than cleared.
void TDialogFolder::Chosen(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path();
  if (!folder.empty()) start_ = folder.string();
}

std::string LayoutSavedText(const std::filesystem::path& iniPath) {
  return Hu("A táblázat kinézete és kapcsolatlista elmentve ide:\r\n") + PathText(iniPath);
}

TFileFilter ExportFileFilter(TExportFormat format) {
  const std::string caption = ExportFormatInfo(format).Filter;
  TFileFilter filter{caption, {}};
  // The patterns stand in the caption's last parentheses: "CSV (Comma delimited) (*.csv)".
  const size_t open = caption.rfind('(');
  const size_t close = caption.rfind(')');
  // "HTML Documents (*.html *.htm)" gives "*.html" and "*.htm"; the clipboard's empty caption, or
  // a caption without a closing ')' after its last '(', gives a filter with no patterns.
  if (open == std::string::npos || close == std::string::npos || close < open) return filter;
  std::istringstream patterns(caption.substr(open + 1, close - open - 1));
  for (std::string p; patterns >> p;) filter.Patterns.push_back(p);
  return filter;
}

std::filesystem::path ExportFileName(const std::filesystem::path& chosen, TExportFormat format) {
  // "report" becomes "report.xlsx" for Excel, but "report.v2" already has an extension and is kept
  // as it is.
  if (chosen.has_extension()) return chosen;
  std::filesystem::path named = chosen;
  named += ExportFormatInfo(format).Extension;
  return named;
}

TExportDocument TableExportDocument(const TParamGrid& grid, const std::filesystem::path& databasePath,
                                    const WallTime& today, const TExportExtras& extras) {
  return ExportDocumentOf(grid, Hu("Paramétertábla: ") + PathText(databasePath.filename()), "ParamDeck",
                          ExportDate(today.year, today.month, today.day), extras);
}

bool WriteExportFile(TExportFormat format, const TExportDocument& document, const std::filesystem::path& path,
                     TParamMessages& messages) {
  std::string bytes, error;
  // The || stops at a failed render, so the file is not touched then; either failure shows the
  // UTF-8 reason converted to code page 1250.
  if (!RenderExport(format, document, bytes, error) || !ReplaceFile(path, bytes, error, TLinkPolicy::lpRefuse)) {
    messages.ShowError(Hu("Nem sikerült menteni a(z) \"") + PathText(path) + Hu("\" fájlt: ") + Utf8ToCp1250(error));
    return false;
  }
  return true;
}

std::string ExportClipboardText(const TExportDocument& document) {
  std::string text, error;
  // The Clipboard case of RenderExport always returns true, so its result and error are not
  // checked.
  RenderExport(TExportFormat::Clipboard, document, text, error);
  return text;
}

std::string ViewOnlyFilePattern(TExportFormat format) {
  return std::string("ParamDeck-XXXXXX") + ExportFormatInfo(format).Extension;
}

std::string ViewerFailedText(const std::filesystem::path& path) {
  return Hu("A(z) \"") + PathText(path) + Hu("\" fájl elkészült, de nem sikerült megnyitni megjelenítésre.");
}
