// The log window's memos, the progress dialog, the about box, the developer window, the
// message boxes and Qt's Hungarian texts.

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "app/QtDialogs.h"
#include "app/Translations.h"
#include "app/WindowTestSupport.h"
#include "app/uDebugWin.h"
#include "app/uFejlesztoi.h"
#include "app/uMegszakito.h"
#include "app/uNevjegy.h"

namespace {

// Turns the UTF-8 literals of the accented Hungarian texts into QString for comparison.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

TEST_F(WindowTest, ClearingTheDataLogKeepsTheLogFile) {
  TfFoablak& w = Start();
  TfFejlesztoi& log = *Ctl<TfFejlesztoi>(w, "fFejlesztoi");
  // Before anything is cleared, the memo holds at least the start-up line, the one containing
  // "elindítva".
  ASSERT_GE(Ctl<QPlainTextEdit>(log, "memoData")->document()->blockCount(), 2);
  EXPECT_TRUE(Ctl<QPlainTextEdit>(log, "memoData")->toPlainText().contains(U("elindítva")));

  QTest::mouseClick(Ctl<QPushButton>(log, "buttClearData"), Qt::LeftButton);
  EXPECT_TRUE(Ctl<QPlainTextEdit>(log, "memoData")->toPlainText().isEmpty());
  // After clearing, one new line makes exactly one block, so the memo starts truly empty rather
  // than with a leftover empty line.
  w.LogToWindow(Hu("első sor a törlés után"));
  EXPECT_EQ(Ctl<QPlainTextEdit>(log, "memoData")->document()->blockCount(), 1);
  EXPECT_TRUE(Ctl<QPlainTextEdit>(log, "memoData")->toPlainText().endsWith(U("  első sor a törlés után")));

  log.CommLogView().AppendLine("12:00:00.000 KIKULD");
  EXPECT_EQ(log.CommLogView().LineCount(), 1);
  // The communication log is cleared separately, by its own button.
  QTest::mouseClick(Ctl<QPushButton>(log, "buttClearComm"), Qt::LeftButton);
  EXPECT_EQ(log.CommLogView().LineCount(), 0);

  Stop();
  const std::vector<std::string> lines = LogMessages(LogFile());
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Quorvant ParamDeck V1.2.3.4 elindítva");
  // Clearing touches only the memo: after Stop, the log file still starts with the start-up line
  // and keeps the post-clear line second from last.
  EXPECT_EQ(lines[lines.size() - 2], "első sor a törlés után");
}

// The data log does not wrap: a read's frame lines are wider than the window. Shown, it starts
// at the lines' beginnings, where their time stamps are, at its newest lines, and stays so as
// lines come.
TEST_F(WindowTest, TheDataLogShowsItsLinesFromTheirStart) {
  TfFoablak& w = Start();
  TfFejlesztoi& log = *Ctl<TfFejlesztoi>(w, "fFejlesztoi");
  QPlainTextEdit* memo = Ctl<QPlainTextEdit>(log, "memoData");
  // 400 characters per line is wider than the memo, so a horizontal scroll bar appears; the
  // maximum checked below proves it.
  const std::string wide(400, '7');
  for (int i = 0; i < 40; ++i) w.LogToWindow(wide);

  log.show();
  QTabWidget* tabs = Ctl<QTabWidget>(log, "pcLogs");
  // Making the tab current lays the memo out, so its scroll bars get their ranges before they are
  // read.
  tabs->setCurrentIndex(0);
  QApplication::processEvents();
  ASSERT_GT(memo->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(memo->horizontalScrollBar()->value(), 0);
  // The newest lines in sight.
  EXPECT_EQ(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());

  // Lines that come while it is shown leave it where it is.
  for (int i = 0; i < 5; ++i) w.LogToWindow(wide);
  QApplication::processEvents();
  EXPECT_EQ(memo->horizontalScrollBar()->value(), 0);

  // Opened again after lines came while it was hidden: the newest of them.
  log.hide();
  // Lines added while the window is hidden; shown again, the memo must be at the newest line and
  // back at column 0.
  for (int i = 0; i < 20; ++i) w.LogToWindow(wide);
  log.show();
  QApplication::processEvents();
  EXPECT_EQ(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());
  EXPECT_EQ(memo->horizontalScrollBar()->value(), 0);
  log.hide();
}

TEST_F(WindowTest, ProgressDialogTurnsWithoutBlockingAndAbortsUntilShownAgain) {
  TfFoablak& w = Start();
  w.show();
  TfMegszakito& p = *Ctl<TfMegszakito>(w, "fMegszakito");
  EXPECT_TRUE(p.isHidden());
  // Before the dialog is ever shown, the spinner shows its idle dash.
  EXPECT_EQ(p.Forgo->text(), U("–"));

  // Returns at once: the dialog runs no event loop of its own.
  w.ShowProgress(Hu("1. szegmens lekérdezése..."), TProgressMode::pmModal, true);
  EXPECT_TRUE(p.isVisible());
  EXPECT_TRUE(p.isModal());
  EXPECT_EQ(p.Feliratlabel->text(), U("1. szegmens lekérdezése..."));
  EXPECT_TRUE(p.Megszakitasgomb->isVisibleTo(&p));
  QStringList seen;
  for (int i = 0; i < 5; ++i) {
    vt_.Advance(100);
    seen << p.Forgo->text();
  }
  EXPECT_EQ(seen, (QStringList{"|", "/", U("–"), "\\", "|"}));

  w.SetProgressLabel(Hu("2. szegmens lekérdezése..."));
  EXPECT_EQ(p.Feliratlabel->text(), U("2. szegmens lekérdezése..."));
  QTest::mouseClick(p.Megszakitasgomb, Qt::LeftButton);
  // A second click keeps the abort request set and still does not close the dialog.
  QTest::mouseClick(p.Megszakitasgomb, Qt::LeftButton);
  EXPECT_TRUE(w.AbortRequested());
  EXPECT_TRUE(p.isVisible());  // the operation closes it, not the button
  vt_.Advance(500);
  EXPECT_EQ(p.Forgo->text(), "|");
  // Neither Escape nor closing the window takes it away.
  QTest::keyClick(&p, Qt::Key_Escape);
  p.close();
  EXPECT_TRUE(p.isVisible());

  w.CloseProgress();
  EXPECT_TRUE(p.isHidden());
  // Closing keeps the abort request, so the operation can still read it afterwards; only the next
  // ShowProgress clears it, as the check after it shows.
  EXPECT_TRUE(w.AbortRequested());

  // Modeless and without an abort button, which SetAbortButtonVisible can reveal later.
  w.ShowProgress(Hu("Paraméterolvasás..."), TProgressMode::pmModeless, false);
  EXPECT_FALSE(w.AbortRequested());
  EXPECT_FALSE(p.isModal());
  EXPECT_FALSE(p.Megszakitasgomb->isVisibleTo(&p));
  vt_.Advance(100);
  EXPECT_EQ(p.Forgo->text(), "/");
  w.SetAbortButtonVisible(true);
  EXPECT_TRUE(p.Megszakitasgomb->isVisibleTo(&p));

  // Shown over itself, it starts afresh.
  QTest::mouseClick(p.Megszakitasgomb, Qt::LeftButton);
  // Shown while still open, the dialog clears the abort request that the click just before had
  // set.
  w.ShowProgress(Hu("Paraméterkiírás..."), TProgressMode::pmModal, true);
  EXPECT_FALSE(w.AbortRequested());
  w.CloseProgress();
  vt_.Advance(1000);
  // With the dialog closed, advancing the clock finds no timer left, so the spinner's timer stops
  // along with the dialog.
  EXPECT_EQ(vt_.ActiveTimerCount(), 0u);  // nothing of the window's own runs while idle
}

TEST_F(WindowTest, AboutBoxShowsTheVersionCaptionAndTheProgramsIcon) {
  TfFoablak& w = Start();
  TfNevjegy* fNevjegy = Ctl<TfNevjegy>(w, "fNevjegy");
  EXPECT_FALSE(w.windowIcon().isNull());
  bool checked = false;
  // The handler runs while the about box is modal, checks it and closes it with OK; the checked
  // flag proves the handler ran at all.
  OnModal([&](QWidget& modal) {
    EXPECT_EQ(&modal, fNevjegy);
    EXPECT_EQ(modal.windowTitle(), U("Névjegy"));
    EXPECT_EQ(fNevjegy->ProductName->text(), "Quorvant ParamDeck V1.2.3.4");
    // A non-transparent centre pixel shows that an icon was drawn, not an empty pixmap.
    ASSERT_NE(fNevjegy->ProgramIcon->pixmap().toImage().pixelColor(32, 32).alpha(), 0);
    checked = true;
    QTest::mouseClick(fNevjegy->OKButton, Qt::LeftButton);
  });
  Ctl<QAction>(w, "HelpAbout1")->trigger();
  EXPECT_TRUE(checked);
  EXPECT_TRUE(fNevjegy->isHidden());
}

TEST_F(WindowTest, DeveloperWindowClearsTheGridColumnsAndUnchecksItsItemOnClose) {
  TfFoablak& w = Start();
  TfDebugWin* fDebugWin = Ctl<TfDebugWin>(w, "fDebugWin");
  QAction* menuDebugWin = Ctl<QAction>(w, "menuDebugWin");
  // The menu item is hidden, yet triggering it still opens the window.
  EXPECT_FALSE(menuDebugWin->isVisible());
  menuDebugWin->trigger();
  EXPECT_TRUE(fDebugWin->isVisible());
  // ClrColumns empties both the model's columns and the view's.
  QTest::mouseClick(fDebugWin->ClrColumns, Qt::LeftButton);
  EXPECT_EQ(w.Model().ParamGrid.ColumnCount(), 0);
  EXPECT_EQ(Ctl<QTableView>(w, "ParamGrid")->model()->columnCount(), 0);
  fDebugWin->close();
  EXPECT_FALSE(menuDebugWin->isChecked());
}

TEST(QtDialogs, BoxesCarryHungarianCaptionsAndButtons) {
  WidgetApp();
  TQtDialogs dialogs;
  struct Case {
    TMessageKind kind;
    const char* caption;
  };
  // One case per message kind, each with its own caption and a single OK button.
  const Case cases[] = {{TMessageKind::mkError, "Hiba"},
                        {TMessageKind::mkWarning, "Figyelmeztetés"},
                        {TMessageKind::mkInformation, "Információ"},
                        {TMessageKind::mkConfirmation, "Megerősítés"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    OnModal([&](QWidget& modal) {
      auto* box = qobject_cast<QMessageBox*>(&modal);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), U(c.caption));
      EXPECT_EQ(box->text(), U("Szöveg ő ű"));
      ASSERT_EQ(box->buttons().size(), 1);
      EXPECT_EQ(box->buttons()[0]->text(), "OK");
      box->buttons()[0]->click();
    });
    // Message blocks on the modal box; the OnModal handler answers it before the call returns.
    dialogs.Message(c.kind, Hu("Szöveg ő ű"));
  }

  struct Question {
    TQuestionButtons buttons;
    QStringList texts;
    int press;  // index of the button pressed, -1 for Escape
    TAnswer answer;
  };
  // Escape gives Cancel when the box has a Cancel button, and No in a Yes/No box.
  const Question questions[] = {
      {TQuestionButtons::qbYesCancel, {"&Igen", U("Mégse")}, 0, TAnswer::ansYes},
      {TQuestionButtons::qbYesCancel, {"&Igen", U("Mégse")}, 1, TAnswer::ansCancel},
      {TQuestionButtons::qbYesCancel, {"&Igen", U("Mégse")}, -1, TAnswer::ansCancel},
      {TQuestionButtons::qbYesNo, {"&Igen", "&Nem"}, 1, TAnswer::ansNo},
      {TQuestionButtons::qbYesNo, {"&Igen", "&Nem"}, -1, TAnswer::ansNo},
  };
  for (const Question& q : questions) {
    SCOPED_TRACE(q.press);
    OnModal([&](QWidget& modal) {
      auto* box = qobject_cast<QMessageBox*>(&modal);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), U("Figyelmeztetés"));
      QStringList texts;
      for (QAbstractButton* b : box->findChild<QDialogButtonBox*>()->buttons()) texts << b->text();
      // Button order depends on the platform style, so the texts are compared sorted.
      std::sort(texts.begin(), texts.end());
      QStringList expected = q.texts;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(texts, expected);
      if (q.press < 0) {
        QTest::keyClick(box, Qt::Key_Escape);
        return;
      }
      // The button is found by its text, '&' mnemonic mark included.
      for (QAbstractButton* b : box->buttons())
        if (b->text() == q.texts[q.press]) b->click();
    });
    EXPECT_EQ(dialogs.Question(TMessageKind::mkWarning, "?", q.buttons), q.answer);
  }
}

TEST(QtDialogs, FilterListsBecomeQtFilters) {
  // Each pattern also gets a case-insensitive bracket form, so "*.mdb" becomes "*.[mM][dD][bB]"
  // and files match whatever their case; "*.*" stays as it is.
  EXPECT_EQ(QtFilterString(FiltersFromText(Hu("Adatbázis-állományok (*.mdb)|*.mdb|Minden fájl (*.*)|*.*"))),
            U("Adatbázis-állományok (*.mdb) (*.[mM][dD][bB]);;Minden fájl (*.*) (*.*)"));
  EXPECT_EQ(QtFilterString({{Hu("Táblázat"), {"*.xlsx", "*.xls"}}}),
            U("Táblázat (*.xlsx *.xls) (*.[xX][lL][sS][xX] *.[xX][lL][sS])"));
}

TEST(Translations, QtsOwnDialogsSpeakHungarian) {
  QApplication& app = WidgetApp();
  ASSERT_TRUE(InstallHungarianTranslations(app));
  EXPECT_EQ(QLocale().language(), QLocale::Hungarian);
  // "Look in:" is a QFileDialog source text; with the Hungarian translation loaded, translate
  // returns a different, non-empty string.
  const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
  EXPECT_NE(lookIn, "Look in:");
  EXPECT_FALSE(lookIn.isEmpty());
}

}  // namespace
