/*
 * Shows the program's messages, questions and file choosers with Qt. Messages and yes/no or
 * yes/cancel questions use a QMessageBox with a fixed caption per kind and the program's own
 * button texts; open and save choosers use a QFileDialog that both prepare and read back the same
 * way. Texts from the core arrive in code page 1250 and are converted on the way in, while
 * captions and button texts are UTF-8. File filters are turned into Qt's name-filter string.
 */
#include "app/QtDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "files/FileFilter.h"
#include "platform/qt/QtText.h"

namespace {

QMessageBox::Icon IconOf(TMessageKind kind) {
  switch (kind) {
    case TMessageKind::mkError:
      return QMessageBox::Critical;
    case TMessageKind::mkWarning:
      return QMessageBox::Warning;
    case TMessageKind::mkInformation:
      return QMessageBox::Information;
    case TMessageKind::mkConfirmation:
      return QMessageBox::Question;
  }
  // Reached only for a value outside the enumeration, which gets no icon.
  return QMessageBox::NoIcon;
}

QString Utf8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

QString MessageCaption(TMessageKind kind) {
  switch (kind) {
    case TMessageKind::mkError:
      return Utf8("Hiba");
    case TMessageKind::mkWarning:
      return Utf8("Figyelmeztetés");
    case TMessageKind::mkInformation:
      return Utf8("Információ");
    case TMessageKind::mkConfirmation:
      return Utf8("Megerősítés");
  }
  return {};
}

void TQtDialogs::Message(TMessageKind kind, const std::string& text) {
  // Starting with no buttons and adding one gives a single button with the program's own text.
  QMessageBox box(IconOf(kind), MessageCaption(kind), Cp1250ToQString(text), QMessageBox::NoButton, parent_);
  QPushButton* ok = box.addButton(Utf8(kButtonOkUtf8), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  // OK is both the default and the escape button, so Enter and Escape both close the message.
  box.setEscapeButton(ok);
  box.exec();
}

TAnswer TQtDialogs::Question(TMessageKind kind, const std::string& text, TQuestionButtons buttons) {
  QMessageBox box(IconOf(kind), MessageCaption(kind), Cp1250ToQString(text), QMessageBox::NoButton, parent_);
  QPushButton* yes = box.addButton(Utf8(kButtonYesUtf8), QMessageBox::YesRole);
  const bool yesNo = buttons == TQuestionButtons::qbYesNo;
  QPushButton* other = yesNo ? box.addButton(Utf8(kButtonNoUtf8), QMessageBox::NoRole)
                             : box.addButton(Utf8(kButtonCancelUtf8), QMessageBox::RejectRole);
  box.setDefaultButton(yes);
  // Escape answers No or Cancel, never Yes.
  box.setEscapeButton(other);
  box.exec();
  if (box.clickedButton() == yes) return TAnswer::ansYes;
  // Any way of closing other than the yes button counts as the other answer.
  return yesNo ? TAnswer::ansNo : TAnswer::ansCancel;
}

QString QtFilterString(const std::vector<TFileFilter>& filters) {
  QStringList entries;
  for (const TFileFilter& f : filters) {
    QStringList shown, matched;
    for (const std::string& p : f.Patterns) {
      shown << Cp1250ToQString(p);
      // Each pattern is shown as given but matched in the form CaseFreePattern makes of it.
      matched << Cp1250ToQString(CaseFreePattern(p));
    }
    // A filter without patterns matches every file.
    if (matched.isEmpty()) matched << "*";
    QString caption = Cp1250ToQString(f.Caption);
    // A caption that already shows its patterns is read as it stands.
    if (!caption.contains('(') && !shown.isEmpty()) caption += " (" + shown.join(' ') + ")";
    // Qt takes the patterns from the last parentheses and, with the details hidden, shows
    // what stands before them.
    entries << caption + " (" + matched.join(' ') + ")";
  }
  // Qt separates the filters with double semicolons.
  return entries.join(";;");
}

void PrepareFileDialog(QFileDialog& dialog, const std::string& title, const std::vector<TFileFilter>& filters,
                       const std::string& initialDir) {
  dialog.setWindowTitle(Cp1250ToQString(title));
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  // An empty directory leaves Qt's starting place.
  if (!initialDir.empty()) dialog.setDirectory(QString::fromStdString(initialDir));
  const QString filter = QtFilterString(filters);
  // No filters give an empty string, and then no name filter is set.
  if (!filter.isEmpty()) dialog.setNameFilter(filter);
}

namespace {

std::optional<std::string> ChosenFile(QFileDialog& dialog) {
  // Cancelling, or accepting with nothing selected, gives no file.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString path = dialog.selectedFiles().constFirst();
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

}  // namespace

std::optional<std::string> TQtDialogs::OpenFile(const std::string& title, const std::vector<TFileFilter>& filters,
                                                const std::string& initialDir) {
  QFileDialog dialog(parent_);
  PrepareFileDialog(dialog, title, filters, initialDir);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // The dialog accepts only a file that exists.
  dialog.setFileMode(QFileDialog::ExistingFile);
  return ChosenFile(dialog);
}

std::optional<std::string> TQtDialogs::SaveFile(const std::string& title, const std::vector<TFileFilter>& filters,
                                                const std::string& initialDir, const std::string& defaultName) {
  QFileDialog dialog(parent_);
  PrepareFileDialog(dialog, title, filters, initialDir);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The default name is only offered in the name field; the chosen path may differ.
  if (!defaultName.empty()) dialog.selectFile(Cp1250ToQString(defaultName));
  return ChosenFile(dialog);
}
