/*
 * Checks, for every visible captioned widget under a window, whether its text fits the width or
 * height the widget has, and returns one line per caption that does not. CutTexts walks labels,
 * check boxes, push buttons, tab bars and table headers in turn. For each kind it adds that kind's
 * style metrics (indicator, spacing, margins, tab space) to the text width that Advance measures.
 * For check boxes, buttons and tabs, Plain first strips the '&' mnemonic marks. An empty result
 * means every caption fits.
 */
#pragma once

// Whether every caption of a window can be read whole at its size: labels, check boxes,
// buttons, tabs and table headers.

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTableView>

#include <algorithm>
#include <string>
#include <vector>

namespace captionfit {

// Multi-line text is as wide as its widest line, so "ab\ncdef" measures as "cdef".
inline int Advance(const QWidget& w, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split('\n')) widest = std::max(widest, w.fontMetrics().horizontalAdvance(line));
  return widest;
}

// The '&' only marks a mnemonic underline and is not drawn, so it must not count toward the width:
// "&Igen" measures as "Igen".
inline QString Plain(QString text) { return text.remove('&'); }

// What does not fit, one line each, as "kind 'text': needs N, has M".
inline std::vector<std::string> CutTexts(QWidget& window) {
  std::vector<std::string> cut;
  // Only overruns are recorded; a caption that fits exactly (needs equal to has) is not reported.
  const auto report = [&](const char* kind, const QString& text, int needs, int has) {
    if (needs > has)
      cut.push_back(std::string(kind) + " '" + text.toStdString() + "': needs " + std::to_string(needs) + ", has " +
                    std::to_string(has));
  };
  for (QLabel* label : window.findChildren<QLabel*>()) {
    // Rich text is skipped because font metrics on the raw string would also measure its markup.
    if (!label->isVisible() || label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
    if (label->wordWrap()) {
      // A wrapping caption needs the height of its lines at its width, and room for its
      // longest word.
      report("wrapped label (height)", label->text(), label->heightForWidth(label->width()), label->height());
      // Height alone would miss a single word wider than the label, which cannot be broken; words
      // are split on spaces only.
      int longestWord = 0;
      for (const QString& word : label->text().split(' '))
        longestWord = std::max(longestWord, Advance(*label, word));
      report("wrapped label (word)", label->text(), longestWord, label->contentsRect().width());
      continue;
    }
    report("label", label->text(), Advance(*label, label->text()), label->contentsRect().width());
  }
  for (QCheckBox* box : window.findChildren<QCheckBox*>()) {
    if (!box->isVisible() || box->text().isEmpty()) continue;
    const QStyle* s = box->style();
    // The caption is drawn after the indicator and the label spacing, so both count against the
    // whole widget width.
    const int needs = s->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                      s->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box) + Advance(*box, Plain(box->text()));
    report("check box", box->text(), needs, box->width());
  }
  for (QPushButton* button : window.findChildren<QPushButton*>()) {
    if (!button->isVisible() || button->text().isEmpty()) continue;
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    // A button with a menu draws an arrow indicator beside its text, which takes width too.
    const int menu = button->menu() ? button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button) : 0;
    report("button", button->text(), Advance(*button, Plain(button->text())) + margin + menu, button->width());
  }
  for (QTabBar* bar : window.findChildren<QTabBar*>()) {
    if (!bar->isVisible()) continue;
    const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    // Each visible tab is compared with its own rectangle, not with the whole bar.
    for (int i = 0; i < bar->count(); ++i)
      if (bar->isTabVisible(i))
        report("tab", bar->tabText(i), Advance(*bar, Plain(bar->tabText(i))) + space, bar->tabRect(i).width());
  }
  for (QTableView* table : window.findChildren<QTableView*>()) {
    if (!table->isVisible()) continue;
    QHeaderView* header = table->horizontalHeader();
    // The header margin applies on both sides of a section's caption, hence twice.
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int c = 0; c < header->count(); ++c) {
      if (header->isSectionHidden(c)) continue;
      // Captions are read from the model's header data; hidden sections were skipped just above.
      const QString caption = table->model()->headerData(c, Qt::Horizontal).toString();
      report("header", caption, Advance(*header, caption) + margins, header->sectionSize(c));
    }
  }
  return cut;
}

}  // namespace captionfit
