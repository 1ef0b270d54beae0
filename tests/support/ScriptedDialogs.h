#pragma once

// The dialogs service for tests: every box is recorded, questions and file dialogs take
// their answers from queues filled by the test (an empty queue answers Cancel / no file).

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

class ScriptedDialogs : public TDialogs {
 public:
  struct Shown {
    TMessageKind kind;
    std::string text;  // code page 1250
  };
  struct FileDialog {
    std::string title;
    std::vector<TFileFilter> filters;
    std::string initialDir;
  };

  std::vector<Shown> messages;
  std::vector<Shown> questions;
  std::vector<FileDialog> fileDialogs;
  std::deque<TAnswer> answers;
  std::deque<std::optional<std::string>> files;
  // Called as a file dialog is answered, for tests that act at that moment.
  std::function<void()> onFileDialog;

  void Message(TMessageKind kind, const std::string& text) override { messages.push_back({kind, text}); }

  TAnswer Question(TMessageKind kind, const std::string& text, TQuestionButtons buttons) override {
    questions.push_back({kind, text});
    if (answers.empty()) return buttons == TQuestionButtons::qbYesNo ? TAnswer::ansNo : TAnswer::ansCancel;
    const TAnswer a = answers.front();
    answers.pop_front();
    return a;
  }

  std::optional<std::string> OpenFile(const std::string& title, const std::vector<TFileFilter>& filters,
                                      const std::string& initialDir) override {
    return NextFile(title, filters, initialDir);
  }

  std::optional<std::string> SaveFile(const std::string& title, const std::vector<TFileFilter>& filters,
                                      const std::string& initialDir, const std::string&) override {
    return NextFile(title, filters, initialDir);
  }

 private:
  std::optional<std::string> NextFile(const std::string& title, const std::vector<TFileFilter>& filters,
                                      const std::string& initialDir) {
    fileDialogs.push_back({title, filters, initialDir});
    if (onFileDialog) onFileDialog();
    if (files.empty()) return std::nullopt;
    std::optional<std::string> f = files.front();
    files.pop_front();
    return f;
  }
};
