#pragma once

// What the window's file commands decide apart from the window: where their dialogs start
// and what they list, the names files are written under, the export's document and its
// writing, and the texts shown afterwards. The window only asks and shows.

#include <filesystem>
#include <string>

#include "files/GridExport.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"

class TParamGrid;
class TParamMessages;

// The filter of every INI dialog: value files, the definition export, grid layouts.
inline constexpr const char* kIniFilterUtf8 = "INI-állományok (*.ini)|*.ini|Minden fájl (*.*)|*.*";

// Titles of the INI dialogs.
inline constexpr const char* kValueSaveTitleUtf8 = "Az értékek mentése INI-fájlba";
inline constexpr const char* kValueLoadTitleUtf8 = "Az értékek betöltése INI-fájlból";
inline constexpr const char* kDefinitionExportTitleUtf8 = "A paramétertábla exportja";
inline constexpr const char* kLayoutLoadTitleUtf8 = "Kinézet betöltése";

// The open dialog of value files starts in the folder "Paraméterek" of the working folder;
// while that folder does not exist, in the working folder itself.
std::filesystem::path ValueFileOpenFolder(const std::filesystem::path& workingFolder);

// A dialog that starts where it last was: in the folder of the file last chosen in it, and
// before the first choice wherever the dialog starts by itself (empty).
class TDialogFolder {
 public:
  const std::string& Start() const { return start_; }
  void Chosen(const std::filesystem::path& file);

 private:
  std::string start_;
};

// "Kinézet mentése...": the message after the layout and the connection list were saved,
// the file name on a line of its own.
std::string LayoutSavedText(const std::filesystem::path& iniPath);

// The export's dialogs and messages, in the export component's own words.
inline constexpr const char* kExportSaveTitle = "Save document";
inline constexpr const char* kExportProgressText = "Processing...";
inline constexpr const char* kClipboardDoneText = "Data was copied to clipboard!";

// The save dialog's filter for a format: "Excel Files (*.xlsx)" listing "*.xlsx".
TFileFilter ExportFileFilter(TExportFormat format);

// The name an export is written under: the chosen name, with the format's extension added
// when the name has none (the file would otherwise open in nothing that reads it).
std::filesystem::path ExportFileName(const std::filesystem::path& chosen, TExportFormat format);

// The grid's export as the window and the command line write it: the header line names the
// database file, the footer line the program, and the date is `today`'s. The window adds
// what its view shows beyond the grid through `extras`.
TExportDocument TableExportDocument(const TParamGrid& grid, const std::filesystem::path& databasePath,
                                    const WallTime& today, const TExportExtras& extras = {});

// Renders the export and replaces the file with it in one step; a failure is shown through
// `messages` and leaves the file as it was. Returns whether it was written.
bool WriteExportFile(TExportFormat format, const TExportDocument& document, const std::filesystem::path& path,
                     TParamMessages& messages);

// The clipboard's text of the export: tab-separated, code page 1250.
std::string ExportClipboardText(const TExportDocument& document);

// "View only" writes the export to a new file in the temporary folder, named after this
// pattern (six X letters to be made unique) and the format's extension, and opens it there.
std::string ViewOnlyFilePattern(TExportFormat format);

// Shown when the desktop has no viewer for a written export.
std::string ViewerFailedText(const std::filesystem::path& path);
