/*
 * Builds the progress dialog around its TProgressIndicator. The indicator's text is shown in Forgo
 * and refreshed through OnTextChange, the abort button reports to the indicator, and showing and
 * hiding the dialog in code are passed on as Shown and Hidden. Close requests are ignored, so only
 * the code running the operation hides it.
 */
#include "app/uMegszakito.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"

// Customized window flags with only the title hint: a title bar, kept above other windows.
TfMegszakito::TfMegszakito(TimerFactory& timers, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      indicator_(timers) {
  setObjectName("fMegszakito");
  setWindowTitle("ParamDeck");
  setFixedSize(312, 106);

  auto* frame = new QFrame;
  frame->setFrameStyle(QFrame::Box | QFrame::Raised);
  Feliratlabel = new QLabel(QString::fromUtf8("10. szegmens lekérdezése..."));
  Feliratlabel->setObjectName("Feliratlabel");
  Forgo = new QLabel(Cp1250ToQString(indicator_.Text()));
  Forgo->setObjectName("Forgo");
  // Fixed at two 'W' widths, so changing indicator text never shifts the caption beside it.
  Forgo->setFixedWidth(Forgo->fontMetrics().horizontalAdvance('W') * 2);
  Megszakitasgomb = new QPushButton(QString::fromUtf8("Megszakítás"));
  Megszakitasgomb->setObjectName("Megszakitasgomb");
  // Not auto-default, so Enter does not press abort.
  Megszakitasgomb->setAutoDefault(false);

  auto* line = new QHBoxLayout;
  line->addWidget(Feliratlabel, 1);
  line->addWidget(Forgo);
  auto* inner = new QVBoxLayout(frame);
  inner->addLayout(line);
  inner->addWidget(Megszakitasgomb, 0, Qt::AlignHCenter);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(frame);

  indicator_.OnTextChange = [this] { Forgo->setText(Cp1250ToQString(indicator_.Text())); };
  connect(Megszakitasgomb, &QPushButton::clicked, this, &TfMegszakito::MegszakitasgombClick);
}

void TfMegszakito::MegszakitasgombClick() { indicator_.AbortClicked(); }

void TfMegszakito::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window manager's restore is not a new showing.
  if (!event->spontaneous()) indicator_.Shown();
}

void TfMegszakito::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous()) indicator_.Hidden();
}

// Every close request, from the title bar or the keyboard, is refused.
void TfMegszakito::closeEvent(QCloseEvent* event) { event->ignore(); }
