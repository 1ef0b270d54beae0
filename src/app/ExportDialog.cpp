/*
 * A modal dialog that asks for an export format and whether to only view the result or export it
 * to a file. Ask returns that choice, or nothing if the dialog is cancelled. Each list item
 * carries its format in Qt::UserRole, and Choice reads it back from the current item.
 * FormatChanged keeps the controls consistent with the current choice. DesktopViewer supplies one
 * shared viewer that opens a file through the desktop's handler.
 */
#include "app/ExportDialog.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

TExportDialog::TExportDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("ExportDialog");
  setWindowTitle("Exporting...");

  grpFormats = new QGroupBox("E&xport formats:");
  lstFormats = new QListWidget;
  lstFormats->setObjectName("lstFormats");
  for (const TExportFormatInfo& f : ExportFormats()) {
    auto* item = new QListWidgetItem(QString::fromLatin1(f.Name), lstFormats);
    // The format is kept as an int on the item itself, so Choice never has to map display names
    // back to formats.
    item->setData(Qt::UserRole, static_cast<int>(f.Format));
    if (f.Format == kPreselectedExportFormat) lstFormats->setCurrentItem(item);
  }
  auto* formats = new QVBoxLayout(grpFormats);
  formats->addWidget(lstFormats);

  rbViewOnly = new QRadioButton("&View only");
  rbViewOnly->setObjectName("rbViewOnly");
  rbToFile = new QRadioButton("Export &to file");
  rbToFile->setObjectName("rbToFile");
  // Export to file is selected by default.
  rbToFile->setChecked(true);

  buttExport = new QPushButton("&Export");
  buttExport->setObjectName("buttExport");
  buttExport->setDefault(true);
  buttCancel = new QPushButton("&Cancel");
  buttCancel->setObjectName("buttCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(buttExport);
  buttons->addWidget(buttCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grpFormats, 1);
  layout->addWidget(rbViewOnly);
  layout->addWidget(rbToFile);
  layout->addLayout(buttons);

  connect(buttExport, &QPushButton::clicked, this, &QDialog::accept);
  connect(buttCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(lstFormats, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(lstFormats, &QListWidget::currentRowChanged, this, &TExportDialog::FormatChanged);
  // Called once here so the first state matches the preselected format before any row change.
  FormatChanged();
}

TExportChoice TExportDialog::Choice() const {
  TExportChoice choice;
  // With no current item, Format keeps TExportChoice's default.
  if (const QListWidgetItem* item = lstFormats->currentItem())
    choice.Format = static_cast<TExportFormat>(item->data(Qt::UserRole).toInt());
  choice.ViewOnly = rbViewOnly->isChecked();
  return choice;
}

void TExportDialog::FormatChanged() {
  // Both radio buttons are disabled while Clipboard is selected. Export is disabled whenever no
  // format is selected.
  const bool clipboard = Choice().Format == TExportFormat::Clipboard;
  rbViewOnly->setEnabled(!clipboard);
  rbToFile->setEnabled(!clipboard);
  buttExport->setEnabled(lstFormats->currentItem() != nullptr);
}

std::optional<TExportChoice> TExportDialog::Ask(QWidget* parent) {
  TExportDialog dialog(parent);
  // Cancel, Escape and closing the window all reject the dialog and give nullopt.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Choice();
}

namespace {

class TDesktopViewer : public TDocumentViewer {
 public:
  bool Open(const std::filesystem::path& file) override {
    // Returns openUrl's result, which is false when the desktop could not open the file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  }
};

}  // namespace

TDocumentViewer& DesktopViewer() {
  // A function-local static, built on the first call and returned by reference every time after.
  static TDesktopViewer viewer;
  return viewer;
}
