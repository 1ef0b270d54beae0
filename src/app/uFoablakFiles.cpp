// The main window's file commands: value files, the definition export, the grid layout and
// the export of the grid. What is written and read, and how, lives in the files layer;
// here the window asks through its dialogs and shows the outcome.

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QTemporaryFile>

#include "app/ExportDialog.h"
#include "app/uFoablak.h"
#include "app/uMegszakito.h"
#include "files/DefinitionExport.h"
#include "files/GridLayout.h"
#include "files/IniWrite.h"
#include "files/ValueFile.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/qt/QtText.h"

namespace {

// The hourglass for the length of a command, back to normal however it ends.
class TBusyCursor {
 public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// Holds what a command has to say until it may be said.
class TLaterMessages : public TParamMessages {
 public:
  void LogToWindow(const std::string& text) override { said_.push_back({&TParamMessages::LogToWindow, text}); }
  void ShowInfo(const std::string& text) override { said_.push_back({&TParamMessages::ShowInfo, text}); }
  void ShowError(const std::string& text) override { said_.push_back({&TParamMessages::ShowError, text}); }
  void ShowTo(TParamMessages& messages) const {
    for (const auto& [how, text] : said_) (messages.*how)(text);
  }

 private:
  std::vector<std::pair<void (TParamMessages::*)(const std::string&), std::string>> said_;
};

std::vector<TFileFilter> IniFilters() { return FiltersFromText(Hu(kIniFilterUtf8)); }

}  // namespace

// ---- Dialogs --------------------------------------------------------------------------------

std::optional<std::filesystem::path> TfFoablak::AskIniToSave(const char* titleUtf8, TDialogFolder& folder) {
  const std::optional<std::string> chosen = services_.dialogs.SaveFile(Hu(titleUtf8), IniFilters(), folder.Start(), "");
  if (!chosen) return std::nullopt;
  folder.Chosen(*chosen);
  return WithIniExtension(*chosen);
}

std::optional<std::string> TfFoablak::AskValueFileToOpen(const std::string& title) {
  std::error_code ec;
  const std::filesystem::path working = std::filesystem::current_path(ec);
  return services_.dialogs.OpenFile(title, IniFilters(), ec ? std::string() : ValueFileOpenFolder(working).string());
}

TValueLoadOptions TfFoablak::ValueLoadOptions() const {
  TValueLoadOptions options;
  options.AddressNotEditable = menuAddressNotEditable->isChecked();
  options.AddressText = DeviceAddressText();
  return options;
}

// ---- Value files --------------------------------------------------------------------------

void TfFoablak::PTablaSaveClick() {
  if (const auto file = AskIniToSave(kValueSaveTitleUtf8, valueSaveFolder_))
    SaveValueFile(model_.ParamGrid, *file, *this);
}

void TfFoablak::PTablaLoadClick() {
  const std::optional<std::string> chosen = AskValueFileToOpen(Hu(kValueLoadTitleUtf8));
  if (!chosen) return;
  // Selecting the first cell at the end refreshes the value editors.
  LoadValueFile(model_.ParamGrid, *chosen, model_.Image, *this, ValueLoadOptions());
}

// ---- Table definition export ----------------------------------------------------------------

void TfFoablak::menuExportToINIClick() {
  if (const auto file = AskIniToSave(kDefinitionExportTitleUtf8, definitionFolder_))
    ExportDefinition(model_.ParamGrid, *file, *this);
}

// ---- Grid layout ----------------------------------------------------------------------------

void TfFoablak::IniMentClick() {
  // Without a database there is no companion file to save into (and the grid is hidden).
  if (!model_.DatabaseOpen()) return;
  const std::filesystem::path ini = DatabaseIni();
  bool saved = false;
  {
    const TBusyCursor busy;
    // The layout goes with the list, in one save; a failure has been shown by then, and the
    // message that all went well must not follow it.
    saved = SaveConnectionList(model_.DatabasePath());
  }
  if (saved) ShowInfo(LayoutSavedText(ini));
}

void TfFoablak::IniToltClick() {
  const std::optional<std::string> chosen =
      services_.dialogs.OpenFile(Hu(kLayoutLoadTitleUtf8), IniFilters(), layoutFolder_.Start());
  if (!chosen) return;
  layoutFolder_.Chosen(*chosen);
  LoadGridLayoutFile(model_.ParamGrid, *chosen, *this);
}

// ---- Export of the grid ---------------------------------------------------------------------

void TfFoablak::PExcelExportClick() {
  const std::optional<TExportChoice> choice = TExportDialog::Ask(this);
  if (!choice) return;
  const TExportDocument document =
      TableExportDocument(model_.ParamGrid, model_.DatabasePath(), services_.clock.Now(), ExportExtras());

  if (choice->Format == TExportFormat::Clipboard) {
    QApplication::clipboard()->setText(Cp1250ToQString(ExportClipboardText(document)));
    ShowInfo(kClipboardDoneText);
    return;
  }

  std::filesystem::path file;
  std::error_code ec;
  if (choice->ViewOnly) {
    // The viewer reads the file after this returns, so it stays in the temporary folder.
    const QString pattern = QString::fromStdString(ViewOnlyFilePattern(choice->Format));
    QTemporaryFile temporary(QDir(QDir::tempPath()).filePath(pattern));
    temporary.setAutoRemove(false);
    if (!temporary.open()) {
      ShowError(Hu("Nem sikerült ideiglenes fájlt létrehozni a megjelenítéshez: ") +
                QStringToCp1250(temporary.errorString()));
      return;
    }
    file = temporary.fileName().toStdString();
  } else {
    const std::optional<std::string> chosen = services_.dialogs.SaveFile(
        kExportSaveTitle, {ExportFileFilter(choice->Format)}, exportFolder_.Start(), "");
    if (!chosen) return;
    exportFolder_.Chosen(*chosen);
    file = ExportFileName(*chosen, choice->Format);
  }

  // Messages wait until the progress window is gone and the pointer is back to normal.
  TLaterMessages later;
  {
    const TBusyCursor busy;
    ShowProgress(kExportProgressText, TProgressMode::pmModal, false);
    // Painted at once rather than through a nested event loop, in which device answers and
    // engine timers would run in the middle of the export.
    fMegszakito->repaint();
    const bool written = WriteExportFile(choice->Format, document, file, later);
    if (!written && choice->ViewOnly) std::filesystem::remove(file, ec);
    if (written && choice->ViewOnly && !(DocumentViewer ? *DocumentViewer : DesktopViewer()).Open(file))
      later.ShowError(ViewerFailedText(file));
    CloseProgress();
  }
  later.ShowTo(*this);
}
