#pragma once

#include <QDialog>
#include <filesystem>
#include <optional>

#include "files/GridExport.h"

class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;

// What the user chose in the export dialog.
struct TExportChoice {
  TExportFormat Format = kPreselectedExportFormat;
  bool ViewOnly = false;  // "&View only": a temporary file opened in its viewer
};

// "Exporting...": the formats in the order offered, "Microsoft Excel" preselected, and
// whether the export is only viewed or written to a file. The clipboard takes neither.
class TExportDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TExportDialog(QWidget* parent = nullptr);

  TExportChoice Choice() const;
  // Shows the dialog modally; nothing when it is cancelled.
  static std::optional<TExportChoice> Ask(QWidget* parent);

  QGroupBox* grpFormats = nullptr;
  QListWidget* lstFormats = nullptr;
  QRadioButton* rbViewOnly = nullptr;
  QRadioButton* rbToFile = nullptr;
  QPushButton* buttExport = nullptr;
  QPushButton* buttCancel = nullptr;

 private:
  void FormatChanged();
};

// Opens a written export in the desktop's viewer for its kind of file. The window goes
// through this so that tests can stand in for the desktop.
class TDocumentViewer {
 public:
  virtual ~TDocumentViewer() = default;
  // False when the desktop could not open it.
  virtual bool Open(const std::filesystem::path& file) = 0;
};

// QDesktopServices::openUrl on the file.
TDocumentViewer& DesktopViewer();
