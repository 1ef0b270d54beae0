#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "params/FunctionList.h"

// The separators a number box starts with.
struct TNumberSeparators {
  char16_t Thousand = u',';
  char16_t Decimal = u'.';
};

// The separators of a locale from its texts: "," for thousands and "." for decimals where
// the locale gives none (or more than one character).
TNumberSeparators SeparatorsFromLocale(std::u16string_view thousand, std::u16string_view decimal);

// A bound check that failed without a handler to report to.
class EBoundError : public std::runtime_error {
 public:
  EBoundError(bool minViolation, double bound);
  bool MinViolation() const { return minViolation_; }
  double Bound() const { return bound_; }

 private:
  bool minViolation_;
  double bound_;
};

// The editing rules of a one-line number box, without a widget: the text the box shows,
// the caret and selection, the numeric value kept in step with the text, digit limits,
// thousands grouping, bounds and the arithmetic key functions. The widget feeds it typed
// characters, key presses, clicks, pastes, undo and focus changes, and shows Text() with
// the selection after each call. Texts are UTF-16 like the widget's, so positions are the
// widget's positions.
class TNumberText {
 public:
  explicit TNumberText(TNumberSeparators separators = {});

  // Properties; the setters apply the rules of each.
  bool AutoSelectOnClick = false;  // a click with nothing selected selects the whole text
  bool BeepOnError = false;        // refused keys and functions call OnBeep
  bool InvertSign = false;         // '-' toggles the sign wherever the caret is

  bool EditorMode() const { return editorMode_; }  // no grouping while focused
  void SetEditorMode(bool on);
  bool CanEmpty() const { return canEmpty_; }  // an empty text is 0 and never out of bounds
  void SetCanEmpty(bool on);
  uint8_t WholeLen() const { return wholeLen_; }  // most whole digits; 0 is ignored
  void SetWholeLen(uint8_t len);
  uint8_t DecimalLen() const { return decimalLen_; }  // most decimals; 0: whole numbers only
  void SetDecimalLen(uint8_t len);
  bool MinChecking() const { return minChecking_; }
  void SetMinChecking(bool on);
  bool MaxChecking() const { return maxChecking_; }
  void SetMaxChecking(bool on);
  // The bounds are order-free: the lower bound is the smaller of Min and Max.
  double Min() const { return min_; }
  void SetMin(double v);
  double Max() const { return max_; }
  void SetMax(double v);
  double LowerBound() const;
  double UpperBound() const;
  bool ThousandGrouping() const { return grouping_; }
  void SetThousandGrouping(bool on);
  char16_t ThousandSeparator() const { return thousand_; }
  void SetThousandSeparator(char16_t c);
  char16_t DecimalSeparator() const { return decimal_; }
  void SetDecimalSeparator(char16_t c);

  double Value() const { return value_; }
  // No bound check; a value that is not finite is ignored.
  void SetValue(double v);
  // Value rounded to the nearest integer, halves to even, saturated to 32 bits.
  int32_t IntValue() const;
  void SetIntValue(int32_t v) { SetValue(v); }
  // The shown text. Setting a text that is no number keeps the old one; an accepted text is
  // checked against the bounds (which may throw EBoundError).
  const std::u16string& Text() const { return shown_; }
  void SetText(std::u16string_view text);

  TFunctionList FunctionList;

  // Caret and selection; the caret is the selection's start.
  int SelStart() const { return selStart_; }
  int SelLength() const { return selEnd_ - selStart_; }
  void SetSelection(int start, int length);

  // The widget's state.
  bool ReadOnly = false;
  bool Focused() const { return focused_; }

  // Events; unset ones are skipped.
  std::function<void()> OnChange;  // the shown text changed
  std::function<void()> OnEnter;
  std::function<void()> OnExit;
  std::function<void()> OnBeep;
  std::function<void(bool minViolation, double bound)> OnBoundError;
  std::function<bool()> CanTakeFocus;  // visible and enabled
  std::function<void()> OnTakeFocus;

  // Input from the widget.
  void TypeChar(char16_t c);  // u'\b' is backspace
  // A key before it becomes a character. True when the box used it, so that neither the
  // widget's own handling nor the key's character follow.
  bool KeyDown(int virtualKey, TShiftState shift);
  void Paste(std::u16string_view clipboard);
  void Undo();
  void Click();
  void Enter();
  // False when the bounds failed; the box then wanted the focus back and fired no exit.
  bool Leave();
  // The widget changed its text by other means (cut, drop): taken like a paste of the
  // whole text, or the old text comes back.
  void EditedOutside(std::u16string_view text, int caret);

  // Returns whether the value lies within the checked bounds; a violation goes to
  // OnBoundError or, without a handler, raises EBoundError.
  bool CheckBounds();
  bool BoundsValid() const { return boundsValid_; }
  double EntryValue() const { return entryValue_; }

  // The shortest decimal text of a value (up to 15 significant digits, never an exponent)
  // with the given decimal separator.
  static std::u16string FormatNumber(double v, char16_t decimalSeparator);

 private:
  // NumberText with its selection, edited in place so that the selection stays on the
  // same characters.
  struct TEdit {
    std::u16string text;
    int selStart = 0;
    int selEnd = 0;
    void Erase(int pos, int count);
    void Insert(int pos, std::u16string_view s);
    void DeleteSelection();
  };

  bool IsGroupingShown() const;
  int SeparatorIndex(const std::u16string& s) const;  // -1 when none
  int WholeDigits(const std::u16string& s) const;
  int DecimalDigits(const std::u16string& s) const;
  void DropSurplusWhole(TEdit& e) const;
  void DropSurplusDecimals(TEdit& e) const;
  void NormaliseText(TEdit& e) const;
  // Parses `e` into the value; false when it is not a number (nothing changed then).
  bool ParseText(TEdit& e);
  // Shows `e` when it differs from the shown text and parses; the old text and selection
  // stay when it does not. The selection of the result is applied either way.
  void RefreshText(TEdit e);
  void Show(const TEdit& e);
  void Beep();
  void ApplyLowerBound();
  void ApplyUpperBound();
  TEdit Current() const;

  bool editorMode_ = false;
  bool canEmpty_ = false;
  uint8_t wholeLen_ = 12;
  uint8_t decimalLen_ = 0;
  bool minChecking_ = false;
  bool maxChecking_ = false;
  double min_ = 0;
  double max_ = 0;
  bool grouping_ = true;
  char16_t thousand_;
  char16_t decimal_;

  double value_ = 0;
  std::u16string shown_ = u"0";
  int selStart_ = 0;
  int selEnd_ = 0;
  double entryValue_ = 0;
  bool boundsValid_ = true;
  bool focused_ = false;
};
