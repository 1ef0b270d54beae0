#pragma once
// The dialogs service: every message box and file dialog of the program goes through it,
// so that the window shows real boxes while tests and the command line answer them.
// Texts are code page 1250 bytes like every other text of the core.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The box kinds the program shows; each has its Hungarian caption ("Hiba",
// "Figyelmeztetés", "Információ", "Megerősítés").
enum class TMessageKind { mkError, mkWarning, mkInformation, mkConfirmation };

// Button sets of the questions; the buttons read "&Igen", "&Nem", "OK", "Mégse".
enum class TQuestionButtons { qbYesCancel, qbYesNo };

enum class TAnswer { ansYes, ansNo, ansCancel };

// One entry of a file dialog's type list: "Paraméteradatbázis (*.mdb)" with {"*.mdb"}.
struct TFileFilter {
  std::string Caption;
  std::vector<std::string> Patterns;
};

// The filter lists of the program are written as one text of caption and pattern pairs
// separated by "|", several patterns of one entry by ";":
// "Adatbázis-állományok (*.mdb)|*.mdb|Minden fájl (*.*)|*.*". A caption without its
// pattern is left out.
std::vector<TFileFilter> FiltersFromText(std::string_view text);

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  // A modal box with an OK button.
  virtual void Message(TMessageKind kind, const std::string& text) = 0;
  // A modal question; closing the box without a button counts as Cancel (or No).
  virtual TAnswer Question(TMessageKind kind, const std::string& text, TQuestionButtons buttons) = 0;
  // File dialogs return the chosen path (UTF-8 file-system path) or nothing when cancelled.
  virtual std::optional<std::string> OpenFile(const std::string& title, const std::vector<TFileFilter>& filters,
                                              const std::string& initialDir) = 0;
  virtual std::optional<std::string> SaveFile(const std::string& title, const std::vector<TFileFilter>& filters,
                                              const std::string& initialDir, const std::string& defaultName) = 0;
};
