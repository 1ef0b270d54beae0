/*
 * Checks the number box model by calling its key, character, paste and property methods directly,
 * with the Hungarian separators: a no-break space for thousands and a comma for decimals. Type
 * feeds a key sequence the way the widget does: each letter or digit first goes to KeyDown under
 * its virtual-key code, and only a key KeyDown leaves unused reaches TypeChar. Box gives each case
 * a focused box that counts its beeps. Expected texts are compared through Utf8, so a no-break
 * space shows as "_" in failure messages. Most tests are tables of cases, each run on a fresh box.
 */
#include "params/NumberText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr char16_t kNbsp = u'\u00A0';
// The separators every box here is built with, so expected texts group with kNbsp and use ',' for
// decimals.
const TNumberSeparators kHungarian{kNbsp, u','};
constexpr char16_t kDel = u'\x7F';  // stands for the Delete key in typed sequences

// Narrows each UTF-16 unit to one char, so only ASCII text comes through intact; the texts
// compared here are ASCII apart from kNbsp, which becomes "_".
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c == kNbsp) {
      out += "_";  // readable in failure messages
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Types a sequence as the widget would: every key first goes to the key handler (letters
// and digits by their virtual-key codes), and only an unused key becomes a character.
void Type(TNumberText& box, std::u16string_view keys) {
  for (char16_t c : keys) {
    if (c == kDel) {
      box.KeyDown(vkDelete, 0);
      continue;
    }
    int vk = 0;
    // A lowercase letter is sent as its uppercase virtual-key code, so typing "e" reaches the
    // ";69;*;1000" line the same way as "E" (69).
    if (c >= u'a' && c <= u'z') vk = c - u'a' + 'A';
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) vk = c;
    // A key that KeyDown reports as used, such as E through its function line, is consumed here;
    // every other key, digits included, falls through to TypeChar.
    if (vk != 0 && box.KeyDown(vk, 0)) continue;
    box.TypeChar(c);
  }
}

// OnBeep captures this, so a copied or moved Box would still count beeps on the original; each
// test keeps its Box as a local. Enter() runs before any case, so every case starts with the box
// focused.
struct Box {
  TNumberText box{kHungarian};
  int beeps = 0;
  Box() {
    box.BeepOnError = true;
    box.OnBeep = [this] { ++beeps; };
    box.Enter();
  }
};

// The default function lines have the form "modifiers;key code;operator;operand": 69 (E) and 77
// (M) multiply by 1000 and 1000000, their Ctrl forms divide, Ctrl with 109 negates, and Shift with
// 107 or 109 adds or subtracts one.
TEST(NumberText, CreationValues) {
  TNumberText box(kHungarian);
  EXPECT_FALSE(box.AutoSelectOnClick);
  EXPECT_FALSE(box.BeepOnError);
  EXPECT_FALSE(box.InvertSign);
  EXPECT_FALSE(box.EditorMode());
  EXPECT_FALSE(box.CanEmpty());
  EXPECT_EQ(box.WholeLen(), 12);
  EXPECT_EQ(box.DecimalLen(), 0);
  EXPECT_FALSE(box.MinChecking());
  EXPECT_FALSE(box.MaxChecking());
  EXPECT_EQ(box.Min(), 0);
  EXPECT_EQ(box.Max(), 0);
  EXPECT_TRUE(box.ThousandGrouping());
  EXPECT_EQ(box.ThousandSeparator(), kNbsp);
  EXPECT_EQ(box.DecimalSeparator(), u',');
  EXPECT_EQ(box.IntValue(), 0);
  EXPECT_EQ(box.Value(), 0);
  EXPECT_EQ(box.Text(), u"0");
  EXPECT_TRUE(box.BoundsValid());
  EXPECT_EQ(box.FunctionList.Lines,
            (std::vector<std::string>{";69;*;1000", "Ctrl;69;/;1000", ";77;*;1000000", "Ctrl;77;/;1000000",
                                      "Ctrl;109;*;-1", "Shift;107;+;1", "Shift;109;-;1"}));
}

// A separator comes from the locale only when its string is a single character; an empty or longer
// string falls back to ',' for thousands and '.' for decimals.
TEST(NumberText, SeparatorsFromTheLocaleOrTheFallbacks) {
  struct Case {
    std::u16string thousand, decimal;
    char16_t expectThousand, expectDecimal;
  };
  const std::vector<Case> cases = {
      {u"\u00A0", u",", kNbsp, u','},
      {u".", u",", u'.', u','},
      {u"", u"", u',', u'.'},
      {u"ab", u"..", u',', u'.'},
  };
  for (const auto& c : cases) {
    const TNumberSeparators s = SeparatorsFromLocale(c.thousand, c.decimal);
    EXPECT_EQ(s.Thousand, c.expectThousand);
    EXPECT_EQ(s.Decimal, c.expectDecimal);
  }
}

// Carets count the grouping separators in the shown text. Typing "1234567" over the selected 0
// gives "1_234_567", so the caret ends at 9 (7 digits + 2 separators). In the second case, start
// 15 is the end of twelve digits with three separators. For the overflow case, 5 000 000 × 1000 ×
// 1000 = 5e12 has 13 digits; WholeLen 12 keeps the leftmost twelve, 500 000 000 000.
TEST(NumberText, TypedCharactersAndKeys) {
  struct Case {
    const char* what;
    std::u16string start;
    int selStart, selLength;
    std::u16string keys;
    std::u16string text;
    double value;
    int beeps;
    int caret = -1;  // -1: not checked
    int decimalLen = 0;
  };
  const std::u16string g = std::u16string(1, kNbsp);
  const std::vector<Case> cases = {
      {"digits typed over the selected zero group", u"0", 0, 1, u"1234567", u"1" + g + u"234" + g + u"567", 1234567,
       0, 9},
      {"a thirteenth whole digit is refused", u"123456789012", 15, 0, u"3",
       u"123" + g + u"456" + g + u"789" + g + u"012", 123456789012, 1},
      {"leading zeros go", u"0", 1, 0, u"07", u"7", 7, 0, 1},
      {"'-' at position 0 prefixes the number", u"5", 0, 0, u"-", u"-5", -5, 0, 1},
      {"'-' after the first digit beeps", u"5", 1, 0, u"-", u"5", 5, 1},
      {"a second '-' beeps", u"-5", 0, 0, u"-", u"-5", -5, 1},
      {"'.' and ',' refused without decimals", u"12", 2, 0, u".,", u"12", 12, 2},
      {"decimals up to DecimalLen", u"12", 2, 0, u".345", u"12,34", 12.34, 1, -1, 2},
      {"a decimal typed directly after the separator pushes the last one out", u"1,23", 2, 0, u"9", u"1,92", 1.92,
       0, 3, 2},
      {"a separator typed first gets its zero", u"0", 0, 1, u",5", u"0,5", 0.5, 0, 3, 1},
      {"backspace over a thousands separator takes the digit before it", u"1" + g + u"234", 2, 0, u"\b", u"234",
       234, 0, 0},
      {"backspace at the start beeps", u"5", 0, 0, u"\b", u"5", 5, 1},
      {"backspace of the last digit leaves 0", u"5", 1, 0, u"\b", u"0", 0, 0},
      {"backspace never leaves the caret before a leading '-'", u"-5", 2, 0, u"\b", u"-", 0, 0, 1},
      {"Delete before a thousands separator takes the digit after it", u"1" + g + u"234", 1, 0,
       std::u16string(1, kDel), u"134", 134, 0, 1},
      {"Delete at the end beeps", u"5", 1, 0, std::u16string(1, kDel), u"5", 5, 1},
      {"Delete of a selection", u"12" + g + u"345", 0, 3, std::u16string(1, kDel), u"345", 345, 0, 0},
      {"a digit before a leading '-' beeps", u"-5", 0, 0, u"3", u"-5", -5, 1},
      {"other characters only beep", u"5", 1, 0, u"a+ ", u"5", 5, 3},
      {"E multiplies by 1000 and puts the caret at the end", u"5", 0, 0, u"E", u"5" + g + u"000", 5000, 0, 5},
      {"M multiplies by a million", u"2", 1, 0, u"M", u"2" + g + u"000" + g + u"000", 2000000, 0},
      {"E on 0 changes nothing and beeps", u"0", 1, 0, u"E", u"0", 0, 1},
      {"a key function that overflows the whole digits keeps the leftmost ones", u"5" + g + u"000" + g + u"000",
       0, 0, u"EE", u"500" + g + u"000" + g + u"000" + g + u"000", 500000000000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Box b;
    // DecimalLen is set before the start text, so the start text is read with the case's decimals;
    // a text like "1,23" is only valid once DecimalLen is at least 2.
    b.box.SetDecimalLen(static_cast<uint8_t>(c.decimalLen));
    b.box.SetText(c.start);
    b.box.SetSelection(c.selStart, c.selLength);
    Type(b.box, c.keys);
    EXPECT_EQ(Utf8(b.box.Text()), Utf8(c.text));
    EXPECT_DOUBLE_EQ(b.box.Value(), c.value);
    EXPECT_EQ(b.beeps, c.beeps);
    // A caret of -1 means the case does not check the caret. When it is checked, the selection
    // must also have collapsed.
    if (c.caret >= 0) {
      EXPECT_EQ(b.box.SelStart(), c.caret);
      EXPECT_EQ(b.box.SelLength(), 0);
    }
  }
}

// Modifiers must match a line exactly: Ctrl+Shift+E finds no line even though Ctrl+E has one, and
// KeyDown then returns false. Negating 0 beeps just as E on 0 does.
TEST(NumberText, KeyFunctionsMatchTheirModifiersExactly) {
  struct Case {
    const char* what;
    double start;
    int key;
    TShiftState shift;
    bool used;
    double value;
    int beeps;
  };
  const std::vector<Case> cases = {
      {"Ctrl+E divides by 1000", 5000, vkE, sskCtrl, true, 5, 0},
      {"Shift+keypad plus adds one", 0, vkAdd, sskShift, true, 1, 0},
      {"Shift+keypad minus subtracts one", 1, vkSubtract, sskShift, true, 0, 0},
      {"Ctrl+keypad minus changes the sign", 1, vkSubtract, sskCtrl, true, -1, 0},
      {"Ctrl+keypad minus on 0 beeps", 0, vkSubtract, sskCtrl, true, 0, 1},
      {"Ctrl+Shift+E has no line", 5, vkE, sskCtrl | sskShift, false, 5, 0},
      {"keypad minus alone has no line", 5, vkSubtract, 0, false, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Box b;
    b.box.SetValue(c.start);
    EXPECT_EQ(b.box.KeyDown(c.key, c.shift), c.used);
    EXPECT_EQ(b.box.Value(), c.value);
    EXPECT_EQ(b.beeps, c.beeps);
  }
}

TEST(NumberText, KeyFunctionLines) {
  TFunctionList list;
  list.Lines = {";69;*;2", ";69;*;3", "Ctrl Alt;70;+;0,5", ";71;/;0", ";72;%;2", ";73;+;x", "Shift;abc;+;1"};
  // The last matching line wins; modifiers are found anywhere in the first field.
  EXPECT_EQ(list.Find(vkE, 0), 1);
  // "Ctrl Alt" needs both modifiers pressed, which is why Ctrl alone finds nothing on the next
  // line.
  EXPECT_EQ(list.Find(70, sskCtrl | sskAlt), 2);
  EXPECT_EQ(list.Find(70, sskCtrl), -1);
  EXPECT_EQ(list.Apply(1, 2, u','), 6);
  EXPECT_EQ(list.Apply(2, 1, u','), 1.5);
  EXPECT_EQ(list.Apply(2, 1, u'.'), std::nullopt);  // "0,5" is no number with '.'
  EXPECT_EQ(list.Apply(3, 7, u','), std::nullopt);  // division by 0
  EXPECT_EQ(list.Apply(4, 7, u','), std::nullopt);  // unknown operator
  EXPECT_EQ(list.Apply(5, 7, u','), std::nullopt);  // operand not a number
  // The only Shift line has "abc" as its key field, which matches no key code, so the lookup
  // fails.
  EXPECT_EQ(list.Find(0, sskShift), -1);

  // In a box, a line that cannot act changes nothing and beeps.
  for (int key : {71, 72, 73}) {
    // Keys 71, 72 and 73 reach the lines that Apply cannot evaluate. KeyDown still reports the key
    // as used, but the value stays 7 and the box beeps once.
    Box b;
    b.box.FunctionList = list;
    b.box.SetValue(7);
    EXPECT_TRUE(b.box.KeyDown(key, 0));
    EXPECT_EQ(b.box.Value(), 7);
    EXPECT_EQ(b.beeps, 1) << key;
  }
}

// An assigned text is taken whole or refused whole: a letter, or a '.' when the decimal separator
// is ',', keeps the old text. A pasted text is inserted at the caret. Pasting "23" at caret 1 of
// "15" gives "1_235", and the caret stops at 4, just after the pasted digits in the grouped text.
TEST(NumberText, AssignedAndPastedTexts) {
  struct Case {
    const char* what;
    std::u16string start;
    int selStart, selLength;
    bool paste;  // otherwise assigned to Text
    std::u16string input;
    std::u16string text;
    double value;
    int caret = -1;
  };
  const std::u16string g = std::u16string(1, kNbsp);
  const std::vector<Case> cases = {
      {"leading zeros are dropped", u"1", 0, 0, false, u"007", u"7", 7},
      {"a lone zero stays", u"1", 0, 0, false, u"0", u"0", 0},
      {"zeros only become one zero", u"1", 0, 0, false, u"000", u"0", 0},
      {"surplus whole digits: the leftmost stay", u"1", 0, 0, false, u"9876543210987",
       u"987" + g + u"654" + g + u"321" + g + u"098", 987654321098},
      {"decimals dropped without DecimalLen", u"1", 0, 0, false, u"12,75", u"12", 12},
      {"a negative number", u"1", 0, 0, false, u"-1234", u"-1" + g + u"234", -1234},
      {"a lone minus reads as 0", u"1", 0, 0, false, u"-", u"-", 0},
      {"letters keep the old text", u"42", 0, 0, false, u"12a", u"42", 42},
      {"a point is no decimal separator here", u"42", 0, 0, false, u"1.5", u"42", 42},
      {"a paste of letters keeps the number", u"42", 1, 0, true, u"abc", u"42", 42, 1},
      {"a paste lands at the caret, the caret after it", u"15", 1, 0, true, u"23", u"1" + g + u"235", 1235, 4},
      {"a paste replaces the selection", u"1" + g + u"234", 0, 5, true, u"5" + g + u"000", u"5" + g + u"000", 5000,
       5},
      {"an empty paste does nothing", u"42", 0, 2, true, u"", u"42", 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Box b;
    b.box.SetText(c.start);
    b.box.SetSelection(c.selStart, c.selLength);
    if (c.paste) {
      b.box.Paste(c.input);
    } else {
      b.box.SetText(c.input);
    }
    EXPECT_EQ(Utf8(b.box.Text()), Utf8(c.text));
    EXPECT_EQ(b.box.Value(), c.value);
    if (c.caret >= 0) {
      EXPECT_EQ(b.box.SelStart(), c.caret);
    }
  }
}

// OnChange fires only when the shown text changes. The repeated SetValue(1234), the ungrouped
// "1234" that shows the same "1_234", the refused "x" and Enter each add nothing; only the first
// SetValue and the typed '5' are recorded.
TEST(NumberText, ChangeEventFollowsTheShownText) {
  TNumberText box(kHungarian);
  std::vector<std::u16string> shown;
  box.OnChange = [&] { shown.push_back(box.Text()); };
  box.SetValue(1234);
  box.SetValue(1234);  // unchanged: nothing
  box.SetText(u"1234");  // the same number, already shown grouped
  box.SetText(u"x");     // refused
  box.Enter();
  box.TypeChar(u'5');
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"1\u00A0234", u"12\u00A0345"}));
}

// Min 10 and max 0 are read in either order, as the range 0 to 10. With OnBoundError set, a text
// above 10 is kept, the handler gets (false, 10), where false means the maximum was broken, and
// the box takes focus back once. Without a handler, CheckBounds throws EBoundError, whose message
// prints the bound with two decimals and '.'.
TEST(NumberText, BoundsAreOrderFreeAndReportedByHandlerOrException) {
  Box b;
  b.box.SetMinChecking(true);
  b.box.SetMaxChecking(true);
  b.box.SetMin(10);
  b.box.SetMax(0);
  EXPECT_EQ(b.box.LowerBound(), 0);
  EXPECT_EQ(b.box.UpperBound(), 10);
  // '-' with a lower bound of at least 0 only beeps.
  b.box.SetSelection(0, 0);
  b.box.TypeChar(u'-');
  EXPECT_EQ(b.beeps, 1);
  EXPECT_EQ(b.box.Text(), u"0");

  int focusTaken = 0;
  b.box.CanTakeFocus = [] { return true; };
  b.box.OnTakeFocus = [&] { ++focusTaken; };
  std::vector<std::pair<bool, double>> reports;
  b.box.OnBoundError = [&](bool minViolation, double bound) { reports.emplace_back(minViolation, bound); };
  b.box.SetText(u"11");
  EXPECT_EQ(b.box.Value(), 11);  // the value is not changed by the check
  EXPECT_FALSE(b.box.BoundsValid());
  EXPECT_EQ(focusTaken, 1);
  b.box.SetText(u"10");
  EXPECT_TRUE(b.box.BoundsValid());
  EXPECT_EQ(reports, (std::vector<std::pair<bool, double>>{{false, 10}}));

  b.box.OnBoundError = nullptr;
  b.box.SetMin(-5);  // bounds now -5 .. 0; 10 is above
  try {
    b.box.CheckBounds();
    ADD_FAILURE() << "no EBoundError";
  } catch (const EBoundError& e) {
    EXPECT_STREQ(e.what(), "Maximum value is 0.00");
    EXPECT_FALSE(e.MinViolation());
  }
  b.box.SetValue(-7);
  EXPECT_THROW(b.box.CheckBounds(), EBoundError);
  try {
    b.box.CheckBounds();
  } catch (const EBoundError& e) {
    EXPECT_STREQ(e.what(), "Minimum value is -5.00");
  }
}

// Enabling a check, or moving a bound while its check is on, pulls the value into range (5 becomes
// 10, then 15 becomes 14). SetValue itself checks nothing. An empty text in a box that may be
// empty is never pulled, and clearing CanEmpty replaces it with the lower bound, 12.
TEST(NumberText, ChangedBoundsPullTheValueIn) {
  TNumberText box(kHungarian);
  box.SetValue(5);
  box.SetMax(20);
  box.SetMin(10);  // not checked yet
  EXPECT_EQ(box.Value(), 5);
  box.SetMinChecking(true);
  EXPECT_EQ(box.Value(), 10);
  EXPECT_EQ(box.Text(), u"10");
  box.SetMaxChecking(true);
  box.SetValue(15);  // setting the value checks nothing
  EXPECT_EQ(box.Value(), 15);
  box.SetMax(14);
  EXPECT_EQ(box.Value(), 14);

  // An empty text of a box that may be empty is left alone, and never out of bounds.
  box.SetCanEmpty(true);
  box.SetText(u"");
  EXPECT_EQ(box.Text(), u"");
  EXPECT_EQ(box.Value(), 0);
  EXPECT_TRUE(box.CheckBounds());
  box.SetMin(12);
  EXPECT_EQ(box.Text(), u"");
  // Switching CanEmpty off gives the lower bound.
  box.SetCanEmpty(false);
  EXPECT_EQ(box.Text(), u"12");
  EXPECT_EQ(box.Value(), 12);
}

// In editor mode the focused box shows the value ungrouped and regroups on Leave, and Undo goes
// back to the value held at Enter. When the bound check fails, Leave returns false without OnExit,
// and the next Enter keeps the earlier entry value 0 instead of taking 1234.
TEST(NumberText, FocusUndoAndEditorMode) {
  Box b;
  b.box.Leave();
  int enters = 0, exits = 0;
  b.box.OnEnter = [&] { ++enters; };
  b.box.OnExit = [&] { ++exits; };
  b.box.SetEditorMode(true);
  b.box.SetValue(1234);
  EXPECT_EQ(b.box.Text(), u"1\u00A0234");
  b.box.Enter();
  EXPECT_EQ(b.box.Text(), u"1234");
  EXPECT_EQ(enters, 1);
  b.box.SetSelection(4, 0);
  b.box.TypeChar(u'5');
  EXPECT_EQ(b.box.Text(), u"12345");
  b.box.Undo();
  EXPECT_EQ(b.box.Value(), 1234);
  EXPECT_EQ(b.box.Text(), u"1234");
  EXPECT_TRUE(b.box.Leave());
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(b.box.Text(), u"1\u00A0234");

  // After a failed check, entering keeps the old entry value and leaving fires no exit.
  b.box.OnBoundError = [](bool, double) {};
  // Min and max are both still 0, so enabling the max check pulls 1234 down to 0.
  b.box.SetMaxChecking(true);  // bounds 0 .. 0 pull the value to 0
  EXPECT_EQ(b.box.Value(), 0);
  b.box.Enter();
  b.box.SetValue(1234);
  EXPECT_FALSE(b.box.Leave());
  EXPECT_EQ(exits, 1);
  b.box.Enter();
  EXPECT_EQ(b.box.EntryValue(), 0);
  b.box.Undo();
  EXPECT_EQ(b.box.Value(), 0);
  EXPECT_TRUE(b.box.Leave());
  EXPECT_EQ(exits, 2);

  // Switching EditorMode while focused regroups at once.
  b.box.Enter();
  b.box.SetMaxChecking(false);
  b.box.SetValue(98765);
  EXPECT_EQ(b.box.Text(), u"98765");
  b.box.SetEditorMode(false);
  EXPECT_EQ(b.box.Text(), u"98\u00A0765");
}

// With AutoSelectOnClick off, a click on "0" selects that digit so the next digit replaces it,
// while other values keep the caret. With it on, a click selects the whole text unless a selection
// already exists.
TEST(NumberText, ClickSelection) {
  struct Case {
    const char* what;
    double value;
    bool autoSelect;
    int selStart, selLength;
    int expectStart, expectLength;
  };
  const std::vector<Case> cases = {
      {"a click on 0 selects it", 0, false, 1, 0, 0, 1},
      {"a click on a number keeps the caret", 25, false, 1, 0, 1, 0},
      {"AutoSelectOnClick selects all", 25, true, 1, 0, 0, 2},
      {"AutoSelectOnClick keeps a selection", 25, true, 0, 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TNumberText box(kHungarian);
    box.SetValue(c.value);
    box.AutoSelectOnClick = c.autoSelect;
    box.SetSelection(c.selStart, c.selLength);
    box.Click();
    EXPECT_EQ(box.SelStart(), c.expectStart);
    EXPECT_EQ(box.SelLength(), c.expectLength);
  }
}

// A read-only box ignores typed characters, function keys, Delete and paste alike, without a beep;
// KeyDown returns false so the key stays unused.
TEST(NumberText, ReadOnlyTakesNoInput) {
  Box b;
  b.box.SetValue(5);
  b.box.ReadOnly = true;
  b.box.SetSelection(1, 0);
  b.box.TypeChar(u'1');
  EXPECT_FALSE(b.box.KeyDown(vkE, 0));
  EXPECT_FALSE(b.box.KeyDown(vkDelete, 0));
  b.box.Paste(u"7");
  EXPECT_EQ(b.box.Text(), u"5");
  EXPECT_EQ(b.beeps, 0);
}

// The thousands separator refuses '-', '.', a digit and the current decimal ','. The decimal
// separator refuses '-', a digit and the current thousands '\''. Changing either one reformats the
// shown text. IntValue rounds halves to even (2.5 gives 2, 3.5 gives 4). SetWholeLen(3) cuts
// "12345" to its leftmost three digits.
TEST(NumberText, PropertySetters) {
  Box b;
  b.box.SetValue(1234567);
  // Separators that would clash are ignored.
  for (char16_t c : {u'-', u'.', u'7', u',', kNbsp}) b.box.SetThousandSeparator(c);
  EXPECT_EQ(b.box.ThousandSeparator(), kNbsp);
  b.box.SetThousandSeparator(u'\'');
  EXPECT_EQ(b.box.Text(), u"1'234'567");
  b.box.SetThousandGrouping(false);
  EXPECT_EQ(b.box.Text(), u"1234567");
  b.box.SetThousandGrouping(true);

  b.box.SetDecimalLen(2);
  b.box.SetText(u"3,25");
  for (char16_t c : {u'-', u'5', u',', u'\''}) b.box.SetDecimalSeparator(c);
  EXPECT_EQ(b.box.DecimalSeparator(), u',');
  b.box.SetDecimalSeparator(u'.');
  EXPECT_EQ(b.box.Text(), u"3.25");
  EXPECT_EQ(b.box.IntValue(), 3);
  b.box.SetText(u"2.5");
  EXPECT_EQ(b.box.IntValue(), 2);  // halves to even
  b.box.SetText(u"3.5");
  EXPECT_EQ(b.box.IntValue(), 4);
  b.box.SetDecimalLen(0);
  EXPECT_EQ(b.box.Text(), u"3");

  b.box.SetText(u"12345");
  b.box.SetWholeLen(0);  // ignored
  EXPECT_EQ(b.box.WholeLen(), 12);
  b.box.SetWholeLen(3);
  EXPECT_EQ(b.box.Text(), u"123");
  EXPECT_EQ(b.box.Value(), 123);

  b.box.SetIntValue(-42);
  EXPECT_EQ(b.box.Text(), u"-42");
}

// FormatNumber never groups and never uses an exponent: 1e20 is written with all 21 digits, 1.5e-7
// in full, and -0.0 as "0". 1/3 stops after 15 decimals.
TEST(NumberText, ShortestDecimalText) {
  struct Case {
    double v;
    std::u16string text;
  };
  const std::vector<Case> cases = {
      {5000, u"5000"},           {0.5, u"0,5"},
      {-0.0, u"0"},              {1.0 / 3, u"0,333333333333333"},
      {1e20, u"100000000000000000000"}, {1.5e-7, u"0,00000015"},
      {-123.25, u"-123,25"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8(TNumberText::FormatNumber(c.v, u',')), Utf8(c.text)) << c.v;
}

}  // namespace

namespace {

// A sign typed over the box's 0 reads as 0; a value set from outside (another row
// selected) must replace it, or the next digit would store a negative number.
TEST(NumberText, AValueSetWhileASignIsBeingTypedReplacesTheSign) {
  {
    // The box's 0 is selected and '-' typed, leaving the text "-" with the value 0. SetValue(0)
    // must still rewrite the text to "0" although the value is unchanged; otherwise the next '5'
    // would store -5.
    const std::u16string_view typed = u"-";
    Box b;
    b.box.SetSelection(0, 1);
    Type(b.box, typed);
    ASSERT_EQ(b.box.Text(), typed);
    ASSERT_EQ(b.box.Value(), 0);
    b.box.SetValue(0);
    EXPECT_EQ(b.box.Text(), u"0");
    b.box.SetSelection(0, 1);
    Type(b.box, u"5");
    EXPECT_EQ(b.box.Value(), 5);
  }
}

}  // namespace
