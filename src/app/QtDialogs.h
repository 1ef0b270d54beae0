#pragma once

#include <QString>

#include "platform/Dialogs.h"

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

// Qt's filter string ("Caption (*.a *.b);;...") for a list of filters.
QString QtFilterString(const std::vector<TFileFilter>& filters);
