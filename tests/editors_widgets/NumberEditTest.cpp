/*
 * Tests the numeric line edit TNumberEdit. Plain tests cover the key-to-code mapping, the
 * separators read from a locale and the defaults at creation. The fixture tests run in a shown
 * window and cover filtering of typed and pasted input, thousands grouping, undo back to the value
 * on entry, editor mode, bound checks when the focus leaves, the change signal and read-only mode.
 * Those tests set the Hungarian separators, so every expected text groups digits with a no-break
 * space. Focus moves go through ProcessUntil, because focus arrives through queued events.
 */
#include "app/NumberEdit.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QContextMenuEvent>
#include <QVBoxLayout>
#include <optional>
#include <vector>

#include "WidgetTest.h"
#include "platform/Dialogs.h"

namespace {

// The thousands separator the fixture sets; expected texts join digit groups with it.
const QString kNbsp = QString(QChar(0xA0));

// Records every Message text and answers every other dialog at once (Cancel, or no file), so
// nothing blocks the run; the tests only check the messages.
struct TRecordedDialogs : TDialogs {
  std::vector<std::string> messages;
  void Message(TMessageKind, const std::string& text) override { messages.push_back(text); }
  TAnswer Question(TMessageKind, const std::string&, TQuestionButtons) override { return TAnswer::ansCancel; }
  std::optional<std::string> OpenFile(const std::string&, const std::vector<TFileFilter>&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> SaveFile(const std::string&, const std::vector<TFileFilter>&, const std::string&,
                                      const std::string&) override {
    return std::nullopt;
  }
};

// A window with the box, its label and a second edit to move the focus to.
class NumberEditTest : public ::testing::Test {
 protected:
  // The label, the box and the second edit are laid out top to bottom in the window, which owns
  // them. The constructor waits until the box really has the focus, so the first key of each test
  // reaches it.
  NumberEditTest() {
    WidgetApp();
    auto* layout = new QVBoxLayout(&window);
    box = new TNumberEdit(&window);
    other = new QLineEdit(&window);
    layout->addWidget(box->EditLabel());
    layout->addWidget(box);
    layout->addWidget(other);
    // The Hungarian separators, as the value editor's boxes use them.
    box->Number().SetThousandSeparator(u'\u00A0');
    box->Number().SetDecimalSeparator(u',');
    ShowActive(window);
    box->setFocus();
    ProcessUntil([&] { return box->hasFocus(); });
  }
  QString Text() const { return box->text(); }
  // Sends one press and release of key with mods to the box.
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(box, key, mods); }

  // Members are built in declaration order, so the application exists before the window and its
  // widgets.
  TWidgetAppFirst app;
  QWidget window;
  TNumberEdit* box;
  QLineEdit* other;
};

// VirtualKeyOf tells the keypad apart from the main keys by KeypadModifier: keypad plus gives 107
// but main plus gives 187, and keypad 5 gives 101 but main 5 gives 53. Keypad Home still gives 36,
// and a key with no code (Exclam) gives 0. The failing key is printed with the message.
TEST(NumberEditKeys, VirtualKeyCodes) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    int vk;
  };
  const std::vector<Case> cases = {
      {Qt::Key_E, Qt::NoModifier, 69},        {Qt::Key_M, Qt::ControlModifier, 77},
      {Qt::Key_Plus, Qt::KeypadModifier, 107}, {Qt::Key_Minus, Qt::KeypadModifier, 109},
      {Qt::Key_Plus, Qt::NoModifier, 187},    {Qt::Key_Minus, Qt::NoModifier, 189},
      {Qt::Key_5, Qt::KeypadModifier, 101},   {Qt::Key_5, Qt::NoModifier, 53},
      {Qt::Key_Home, Qt::KeypadModifier, 36}, {Qt::Key_Delete, Qt::NoModifier, 46},
      {Qt::Key_F1, Qt::NoModifier, 112},      {Qt::Key_Exclam, Qt::NoModifier, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(VirtualKeyOf(c.key, c.mods), c.vk) << c.key;
}

// SeparatorsOf takes both separators from the given QLocale. Hungarian gives a no-break space and
// a comma; US English gives a comma and a dot.
TEST(NumberEditLocale, SeparatorsComeFromTheLocale) {
  const TNumberSeparators hu = SeparatorsOf(QLocale(QLocale::Hungarian, QLocale::Hungary));
  EXPECT_EQ(hu.Thousand, u'\u00A0');
  EXPECT_EQ(hu.Decimal, u',');
  const TNumberSeparators en = SeparatorsOf(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(en.Thousand, u',');
  EXPECT_EQ(en.Decimal, u'.');
}

// A new box takes its separators from the system locale. It is right-aligned, shows "0", has a
// whole-digit limit of 12 and 7 function lines, and its label's buddy is the box, so the label's
// mnemonic focuses it.
TEST(NumberEditCreation, PropertiesAtCreation) {
  WidgetApp();
  TNumberEdit box;
  const TNumberSeparators system = SeparatorsOf(QLocale::system());
  EXPECT_EQ(box.Number().ThousandSeparator(), system.Thousand);
  EXPECT_EQ(box.Number().DecimalSeparator(), system.Decimal);
  EXPECT_EQ(box.alignment(), Qt::AlignRight | Qt::AlignVCenter);
  EXPECT_EQ(box.text(), "0");
  EXPECT_EQ(box.Value(), 0);
  EXPECT_EQ(box.Number().WholeLen(), 12);
  EXPECT_EQ(box.Number().FunctionList.Lines.size(), 7u);
  EXPECT_EQ(box.EditLabel()->buddy(), &box);
}

TEST_F(NumberEditTest, KeyFunctionsWithRealKeys) {
  QTest::mouseClick(box, Qt::LeftButton);  // selects the 0
  QTest::keyClicks(box, "5");
  // E turns 5 into 5 000 and leaves the cursor at the end; Ctrl+E brings it back to 5.
  Key(Qt::Key_E);
  EXPECT_EQ(Text(), "5" + kNbsp + "000");
  EXPECT_EQ(box->Value(), 5000);
  EXPECT_EQ(box->cursorPosition(), Text().size());
  Key(Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(Text(), "5");

  box->SetValue(0);
  // From 0, Shift+keypad plus gives 1 and Ctrl+keypad minus gives -1.
  Key(Qt::Key_Plus, Qt::ShiftModifier | Qt::KeypadModifier);
  EXPECT_EQ(box->Value(), 1);
  Key(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(box->Value(), -1);
  EXPECT_EQ(Text(), "-1");
  // Without a line for it, keypad minus is a typed '-', refused after the first digit.
  Key(Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(Text(), "-1");
}

TEST_F(NumberEditTest, TypedCharacters) {
  QTest::mouseClick(box, Qt::LeftButton);
  QTest::keyClicks(box, "12.,");  // no decimals: both separators refused
  EXPECT_EQ(Text(), "12");
  // Ten more digits make twelve, grouped in threes from the right.
  QTest::keyClicks(box, "3456789012");
  EXPECT_EQ(Text(), "123" + kNbsp + "456" + kNbsp + "789" + kNbsp + "012");
  QTest::keyClicks(box, "3");  // a thirteenth whole digit
  // The value stays at twelve digits, so the whole-digit limit of 12 refuses the thirteenth.
  EXPECT_EQ(box->Value(), 123456789012);

  box->SetValue(5);
  Key(Qt::Key_End);
  // A '-' is refused at the end and accepted at the start, which gives -5.
  QTest::keyClicks(box, "-");
  EXPECT_EQ(Text(), "5");
  Key(Qt::Key_Home);
  QTest::keyClicks(box, "-");
  EXPECT_EQ(Text(), "-5");
  EXPECT_EQ(box->Value(), -5);

  // Letters outside ASCII arrive as text; the box refuses them like any other letter.
  Key(Qt::Key_End);
  TypeText(box, QString::fromUtf8("őé"));
  EXPECT_EQ(Text(), "-5");

  // A text of leading zeros is shown without them.
  box->SetValue(0);
  QTest::mouseClick(box, Qt::LeftButton);
  QTest::keyClicks(box, "007");
  EXPECT_EQ(Text(), "7");
  // SetNumberText normalises the same way: a lone "0" is kept, and "0042" becomes 42.
  box->SetNumberText("0");
  EXPECT_EQ(Text(), "0");
  box->SetNumberText("0042");
  EXPECT_EQ(Text(), "42");

  // Backspace over a thousands separator takes the digit before it too.
  box->SetValue(1234);
  // The text is "1", no-break space, "234", so position 2 is just after the separator. Backspace
  // removes the separator and the 1, leaving "234".
  box->setCursorPosition(2);
  Key(Qt::Key_Backspace);
  EXPECT_EQ(Text(), "234");
}

TEST_F(NumberEditTest, ClipboardPaste) {
  box->SetValue(42);
  QApplication::clipboard()->setText("abc");
  Key(Qt::Key_End);
  // A paste is refused as a whole if any character is not allowed, so "abc" changes nothing. "10"
  // pasted at the end makes 4210, shown as "4 210" with the cursor at the end.
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Text(), "42");
  QApplication::clipboard()->setText("10");
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Text(), "4" + kNbsp + "210");
  EXPECT_EQ(box->cursorPosition(), Text().size());
  // The box's own paste request goes through the same rule.
  box->selectAll();
  QApplication::clipboard()->setText("x1");
  // "x1" is refused as a whole even over a full selection, so the value stays 4210 and does not
  // become 1.
  box->paste();
  EXPECT_EQ(box->Value(), 4210);
}

TEST_F(NumberEditTest, AClickOnZeroSelectsIt) {
  box->SetValue(25);
  QTest::mouseClick(box, Qt::LeftButton);
  // A click on a non-zero value selects nothing. A click on 0 selects it, so the next digit
  // replaces it.
  EXPECT_FALSE(box->hasSelectedText());
  box->SetValue(0);
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(box->selectedText(), "0");
  QTest::keyClicks(box, "8");
  EXPECT_EQ(Text(), "8");
}

TEST_F(NumberEditTest, UndoReturnsToTheValueOnEntry) {
  // The focus is moved away first, so that entering the box again takes 5 as the value on entry.
  // Ctrl+Z then goes back to that value in one step, not one keystroke at a time.
  other->setFocus();
  ProcessUntil([&] { return other->hasFocus(); });
  box->SetValue(5);
  box->setFocus();
  ProcessUntil([&] { return box->hasFocus(); });
  Key(Qt::Key_End);
  QTest::keyClicks(box, "79");
  EXPECT_EQ(Text(), "579");
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Text(), "5");
  EXPECT_EQ(box->Value(), 5);
}

TEST_F(NumberEditTest, TheContextMenuUndoAndPasteFollowTheSameRules) {
  other->setFocus();
  ProcessUntil([&] { return other->hasFocus(); });
  box->SetValue(5);
  box->setFocus();
  ProcessUntil([&] { return box->hasFocus(); });
  Key(Qt::Key_End);
  QTest::keyClicks(box, "7");
  // Opens the context menu with a keyboard event, then searches the visible top-level menus for an
  // action whose text starts with text; the texts carry their & mnemonics. Returns null if none
  // matches. Each menu is closed after use, so the next search cannot find the old one.
  const auto menuAction = [&](const QString& text) -> QAction* {
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(box, &event);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* menu = qobject_cast<QMenu*>(w);
      if (menu == nullptr || !menu->isVisible()) continue;
      for (QAction* a : menu->actions())
        if (a->text().startsWith(text)) return a;
    }
    return nullptr;
  };
  QAction* undo = menuAction("&Undo");
  ASSERT_NE(undo, nullptr);
  EXPECT_TRUE(undo->isEnabled());
  undo->trigger();
  EXPECT_EQ(Text(), "5");
  qobject_cast<QWidget*>(undo->parent())->close();

  QApplication::clipboard()->setText("x");
  QAction* paste = menuAction("&Paste");
  ASSERT_NE(paste, nullptr);
  paste->trigger();
  // The context-menu paste refuses "x" just as the keyboard paste does.
  EXPECT_EQ(Text(), "5");
  qobject_cast<QWidget*>(paste->parent())->close();
}

TEST_F(NumberEditTest, EditorModeDropsTheGroupingWhileFocused) {
  // The box starts unfocused, so it shows the grouped text. Entering it in editor mode drops the
  // separator and leaving it brings the separator back; each step emits its signal once.
  other->setFocus();
  ProcessUntil([&] { return other->hasFocus(); });
  box->Number().SetEditorMode(true);
  box->SetValue(1234);
  EXPECT_EQ(Text(), "1" + kNbsp + "234");
  int entered = 0, exited = 0;
  QObject::connect(box, &TNumberEdit::entered, [&] { ++entered; });
  QObject::connect(box, &TNumberEdit::exited, [&] { ++exited; });
  box->setFocus();
  ProcessUntil([&] { return box->hasFocus(); });
  EXPECT_EQ(Text(), "1234");
  other->setFocus();
  ProcessUntil([&] { return other->hasFocus(); });
  EXPECT_EQ(Text(), "1" + kNbsp + "234");
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(exited, 1);
}

TEST_F(NumberEditTest, ABoundViolationOnLeavingWithAndWithoutAHandler) {
  // With these settings, the value 15 typed below is reported as a non-minimum violation with
  // bound 10. Leaving the box then calls the handler, pulls the focus back and emits no exited
  // signal.
  TNumberText& n = box->Number();
  n.SetMin(10);
  n.SetMax(0);
  n.SetMaxChecking(true);
  n.SetMinChecking(true);
  int exited = 0;
  QObject::connect(box, &TNumberEdit::exited, [&] { ++exited; });

  std::vector<std::pair<bool, double>> reports;
  box->SetOnBoundError([&](TNumberEdit* sender, bool minViolation, double bound) {
    EXPECT_EQ(sender, box);
    reports.emplace_back(minViolation, bound);
  });
  Key(Qt::Key_End);
  QTest::keyClicks(box, "1");  // 1 -> 01 -> 1: within 0..10
  QTest::keyClicks(box, "5");
  EXPECT_EQ(box->Value(), 15);
  other->setFocus();
  // The box takes the focus back.
  EXPECT_TRUE(ProcessUntil([&] { return box->hasFocus(); }));
  EXPECT_EQ(reports, (std::vector<std::pair<bool, double>>{{false, 10}}));
  EXPECT_EQ(exited, 0);
  EXPECT_EQ(box->Value(), 15);

  // Without a handler the error's message is shown.
  TRecordedDialogs dialogs;
  // With no handler set, the message goes through the box's Dialogs, which here records it.
  box->Dialogs = &dialogs;
  box->SetOnBoundError(nullptr);
  other->setFocus();
  EXPECT_TRUE(ProcessUntil([&] { return box->hasFocus(); }));
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Maximum value is 10.00"});
  EXPECT_EQ(exited, 0);

  // Backspace leaves 1, which is within the bounds, so the focus can leave and exited fires once.
  Key(Qt::Key_Backspace);
  other->setFocus();
  ProcessUntil([&] { return other->hasFocus(); });
  EXPECT_EQ(exited, 1);
  EXPECT_EQ(Text(), "1");
}

TEST_F(NumberEditTest, TheChangeEventFollowsTheShownText) {
  std::vector<QString> shown;
  // textChanged fires only when the shown text changes: the refused "x" adds nothing, so only "7"
  // from SetValue and "71" are recorded.
  QObject::connect(box, &QLineEdit::textChanged, [&](const QString& t) { shown.push_back(t); });
  box->SetValue(7);
  Key(Qt::Key_End);
  QTest::keyClicks(box, "x");  // refused: no change
  QTest::keyClicks(box, "1");
  EXPECT_EQ(shown, (std::vector<QString>{"7", "71"}));
}

TEST_F(NumberEditTest, ReadOnlyBoxTakesNoInput) {
  box->SetValue(3);
  // A read-only box refuses typed digits, the E function and Backspace alike.
  box->setReadOnly(true);
  Key(Qt::Key_End);
  QTest::keyClicks(box, "45");
  Key(Qt::Key_E);
  Key(Qt::Key_Backspace);
  EXPECT_EQ(Text(), "3");
}

}  // namespace
