#pragma once

#include <QString>

#include "platform/Dialogs.h"

class QFileDialog;
class QWidget;

// Captions and button texts of the program's boxes, as the user reads them.
QString MessageCaption(TMessageKind kind);
inline constexpr const char* kButtonYesUtf8 = "&Igen";
inline constexpr const char* kButtonNoUtf8 = "&Nem";
inline constexpr const char* kButtonOkUtf8 = "OK";
inline constexpr const char* kButtonCancelUtf8 = "Mégse";

// The dialogs service over Qt's message boxes and file dialogs, parented to the main
// window so that they stay in front of it.
class TQtDialogs : public TDialogs {
 public:
  explicit TQtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void Message(TMessageKind kind, const std::string& text) override;
  TAnswer Question(TMessageKind kind, const std::string& text, TQuestionButtons buttons) override;
  std::optional<std::string> OpenFile(const std::string& title, const std::vector<TFileFilter>& filters,
                                      const std::string& initialDir) override;
  std::optional<std::string> SaveFile(const std::string& title, const std::vector<TFileFilter>& filters,
                                      const std::string& initialDir, const std::string& defaultName) override;

 private:
  QWidget* parent_;
};

// Qt's filter string for a list of filters: each entry is the caption the user reads (with
// its patterns, "INI-állományok (*.ini)") followed by the patterns Qt matches, written so
// that they match either letter case ("(*.[iI][nN][iI])"): Qt compares names with case on
// Linux, and the value files are saved as .INI. Dialogs hide that last part.
QString QtFilterString(const std::vector<TFileFilter>& filters);

// Sets a file dialog's title, start folder and filters (the first one selected) as the
// dialogs service shows them.
void PrepareFileDialog(QFileDialog& dialog, const std::string& title, const std::vector<TFileFilter>& filters,
                       const std::string& initialDir);
