#include "app/QtDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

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
  QMessageBox box(IconOf(kind), MessageCaption(kind), Cp1250ToQString(text), QMessageBox::NoButton, parent_);
  QPushButton* ok = box.addButton(Utf8(kButtonOkUtf8), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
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
  box.setEscapeButton(other);
  box.exec();
  if (box.clickedButton() == yes) return TAnswer::ansYes;
  return yesNo ? TAnswer::ansNo : TAnswer::ansCancel;
}

QString QtFilterString(const std::vector<TFileFilter>& filters) {
  QStringList entries;
  for (const TFileFilter& f : filters) {
    QString caption = Cp1250ToQString(f.Caption);
    QStringList patterns;
    for (const std::string& p : f.Patterns) patterns << Cp1250ToQString(p);
    // Qt takes the patterns from the parentheses; a caption that already shows them is
    // used as it stands.
    if (!caption.contains('(')) caption += " (" + patterns.join(' ') + ")";
    entries << caption;
  }
  return entries.join(";;");
}

std::optional<std::string> TQtDialogs::OpenFile(const std::string& title, const std::vector<TFileFilter>& filters,
                                                const std::string& initialDir) {
  const QString path = QFileDialog::getOpenFileName(parent_, Cp1250ToQString(title),
                                                    QString::fromStdString(initialDir), QtFilterString(filters));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

std::optional<std::string> TQtDialogs::SaveFile(const std::string& title, const std::vector<TFileFilter>& filters,
                                                const std::string& initialDir, const std::string& defaultName) {
  QString start = QString::fromStdString(initialDir);
  if (!defaultName.empty()) start = QDir(start).filePath(Cp1250ToQString(defaultName));
  const QString path = QFileDialog::getSaveFileName(parent_, Cp1250ToQString(title), start, QtFilterString(filters));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}
