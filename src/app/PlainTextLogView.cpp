/*
 * Puts log lines into a QPlainTextEdit, one text block per line, and trims the oldest lines from
 * the top.
 */
#include "app/PlainTextLogView.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "platform/qt/QtText.h"

void TPlainTextLogView::AppendLine(const std::string& line) { edit_.appendPlainText(Cp1250ToQString(line)); }

void TPlainTextLogView::ScrollToEnd() {
  QScrollBar* bar = edit_.verticalScrollBar();
  bar->setValue(bar->maximum());
}

int TPlainTextLogView::LineCount() const {
  // An empty document still has its one empty block.
  return edit_.document()->isEmpty() ? 0 : edit_.document()->blockCount();
}

void TPlainTextLogView::DeleteFirstLines(int count) {
  if (count <= 0) return;
  // Taking all lines or more clears the document instead.
  if (count >= LineCount()) {
    Clear();
    return;
  }
  QTextCursor cursor(edit_.document());
  cursor.movePosition(QTextCursor::Start);
  // For a count of 3 the selection runs from the start to the start of the fourth block, so the
  // three lines go with their line breaks.
  cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, count);
  cursor.removeSelectedText();
}

void TPlainTextLogView::Clear() { edit_.clear(); }
