#pragma once

#include "log/LogTextView.h"

class QPlainTextEdit;

// A log memo: the log writer's and the engine's lines go into a read-only text widget.
class TPlainTextLogView : public LogTextView {
 public:
  explicit TPlainTextLogView(QPlainTextEdit& edit) : edit_(edit) {}

  void AppendLine(const std::string& line) override;
  void ScrollToEnd() override;
  int LineCount() const override;
  void DeleteFirstLines(int count) override;
  void Clear() override;

 private:
  QPlainTextEdit& edit_;
};
