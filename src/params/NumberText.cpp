/*
 * Keeps a number box's shown text, selection and numeric value in step. Each input or property
 * change copies the text and selection into a TEdit, edits that copy, and hands it to RefreshText.
 * RefreshText runs ParseText, which strips grouping, checks the shape, trims surplus digits, reads
 * the value and re-normalises the text. Show then adopts the result, or the old text stays, and
 * OnChange fires only when the text differs. The separators live in thousand_ and decimal_ and
 * become '.' only when converting to or from ASCII.
 */
#include "params/NumberText.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// Only ASCII digits count, so digits of other scripts are refused like any foreign character.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Numbers are written and read with to_chars / from_chars: the C library's functions
// follow the process locale, which the Qt programs take from the user, and a Hungarian one
// would turn the decimal point into a comma under our own separator rules.
std::string Fixed(double v, int decimals) {
  // The buffer holds the longest fixed text made here: the largest double with 2 decimals is 309
  // digits plus ".00".
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

std::string BoundMessage(bool minViolation, double bound) {
  // For example, BoundMessage(true, 5) gives "Minimum value is 5.00".
  return (minViolation ? "Minimum value is " : "Maximum value is ") + Fixed(bound, 2);
}

}  // namespace

// Only a one-character locale text replaces a default from TNumberSeparators; an empty or longer
// text keeps it.
TNumberSeparators SeparatorsFromLocale(std::u16string_view thousand, std::u16string_view decimal) {
  TNumberSeparators s;
  if (thousand.size() == 1) s.Thousand = thousand[0];
  if (decimal.size() == 1) s.Decimal = decimal[0];
  return s;
}

EBoundError::EBoundError(bool minViolation, double bound)
    : std::runtime_error(BoundMessage(minViolation, bound)), minViolation_(minViolation), bound_(bound) {}

// Positions after the erased range move back by count, and positions inside it collapse to pos.
// For example, "12345" with selection 1..4 and Erase(2, 1) leaves selection 1..3.
void TNumberText::TEdit::Erase(int pos, int count) {
  text.erase(pos, count);
  for (int* p : {&selStart, &selEnd}) {
    if (*p >= pos + count) {
      *p -= count;
    } else if (*p > pos) {
      *p = pos;
    }
  }
}

// A position equal to pos also shifts, so a caret at the insertion point ends after the inserted
// text: caret 2 plus one typed digit gives caret 3.
void TNumberText::TEdit::Insert(int pos, std::u16string_view s) {
  text.insert(pos, s);
  const int n = static_cast<int>(s.size());
  for (int* p : {&selStart, &selEnd})
    if (*p >= pos) *p += n;
}

void TNumberText::TEdit::DeleteSelection() {
  // An empty selection is left alone and the caret stays where it is.
  if (selEnd > selStart) Erase(selStart, selEnd - selStart);
}

TNumberText::TNumberText(TNumberSeparators separators)
    : thousand_(separators.Thousand), decimal_(separators.Decimal) {}

std::u16string TNumberText::FormatNumber(double v, char16_t decimalSeparator) {
  // -0 compares equal to 0, so this assignment turns a negative zero into a positive one.
  if (v == 0) v = 0;  // no "-0"
  char buf[400];
  // General format with precision 15 trims trailing zeros but switches to an exponent for large or
  // tiny magnitudes, for example "1e+15" or "1e-05".
  std::string s(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15).ptr);
  if (s.find('e') != std::string::npos) {
    // Fixed notation with the same 15 significant digits, trailing zeros dropped.
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(v))));
    s = Fixed(v, std::max(0, 14 - exponent));
    // Trimming runs only when there is a '.', so the zeros of a whole number such as 1e15
    // ("1000000000000000") stay.
    if (s.find('.') != std::string::npos) {
      while (!s.empty() && s.back() == '0') s.pop_back();
      if (!s.empty() && s.back() == '.') s.pop_back();
    }
  }
  std::u16string out;
  // to_chars writes ASCII only, so widening each char is exact.
  for (char c : s) out.push_back(c == '.' ? decimalSeparator : static_cast<char16_t>(c));
  return out;
}

// --- text rules -------------------------------------------------------------------------

bool TNumberText::IsGroupingShown() const { return grouping_ && !(focused_ && editorMode_); }

// Returns the first decimal separator.
int TNumberText::SeparatorIndex(const std::u16string& s) const {
  const size_t p = s.find(decimal_);
  return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

// Counts only digits before the separator, skipping '-' and thousand separators.
int TNumberText::WholeDigits(const std::u16string& s) const {
  const int sep = SeparatorIndex(s);
  const auto end = sep < 0 ? s.end() : s.begin() + sep;
  return static_cast<int>(std::count_if(s.begin(), end, IsDigit));
}

int TNumberText::DecimalDigits(const std::u16string& s) const {
  const int sep = SeparatorIndex(s);
  if (sep < 0) return 0;
  return static_cast<int>(std::count_if(s.begin() + sep + 1, s.end(), IsDigit));
}

// Keeps the leftmost wholeLen_ digits and erases later whole digits, shrinking end so the
// separator stays the boundary. With wholeLen_ 3, "1,2345" becomes "1,23", and NormaliseText
// regroups it afterwards.
void TNumberText::DropSurplusWhole(TEdit& e) const {
  const int sep = SeparatorIndex(e.text);
  int end = sep < 0 ? static_cast<int>(e.text.size()) : sep;
  int kept = 0;
  for (int i = 0; i < end;) {
    if (IsDigit(e.text[i]) && kept >= wholeLen_) {
      e.Erase(i, 1);
      --end;
      continue;
    }
    if (IsDigit(e.text[i])) ++kept;
    ++i;
  }
}

// With decimalLen_ 0, the separator goes together with everything after it. Otherwise the first
// decimalLen_ decimals stay: with 2, "3.14159" becomes "3.14".
void TNumberText::DropSurplusDecimals(TEdit& e) const {
  const int sep = SeparatorIndex(e.text);
  if (sep < 0) return;
  if (decimalLen_ == 0) {
    e.Erase(sep, static_cast<int>(e.text.size()) - sep);
    return;
  }
  int kept = 0;
  for (int i = sep + 1; i < static_cast<int>(e.text.size());) {
    if (IsDigit(e.text[i]) && kept >= decimalLen_) {
      e.Erase(i, 1);
      continue;
    }
    if (IsDigit(e.text[i])) ++kept;
    ++i;
  }
}

// A lone "0" is left whole, so it is not stripped to empty. Other texts lose their thousand
// separators and their leading zeros after an optional '-': "-007.5" becomes "-7.5", and "-0"
// becomes "-".
void TNumberText::NormaliseText(TEdit& e) const {
  if (e.text != u"0") {
    for (int i = static_cast<int>(e.text.size()) - 1; i >= 0; --i)
      if (e.text[i] == thousand_) e.Erase(i, 1);
    const int first = (!e.text.empty() && e.text[0] == u'-') ? 1 : 0;
    while (first < static_cast<int>(e.text.size()) && e.text[first] == u'0') e.Erase(first, 1);
  }
  const int first = (!e.text.empty() && e.text[0] == u'-') ? 1 : 0;
  // A leading separator gets a 0 in front, so ".5" becomes "0.5", and a caret after the '.' moves
  // from 1 to 2.
  if (first < static_cast<int>(e.text.size()) && e.text[first] == decimal_) e.Insert(first, u"0");
  if (IsGroupingShown()) {
    const int sep = SeparatorIndex(e.text);
    const int end = sep < 0 ? static_cast<int>(e.text.size()) : sep;
    const std::u16string separator(1, thousand_);
    // Separators go in from right to left, so earlier positions do not shift. The test p > first
    // keeps them off the start and away from the '-': "-123456" becomes "-123,456".
    for (int p = end - 3; p > first; p -= 3) e.Insert(p, separator);
  }
  // Without canEmpty_, an emptied text becomes "0".
  if (e.text.empty() && !canEmpty_) e.Insert(0, u"0");
}

// Thousand separators go first, so grouped text that was typed or pasted is not refused as foreign
// characters. On refusal value_ is untouched, and callers drop e.
bool TNumberText::ParseText(TEdit& e) {
  for (int i = static_cast<int>(e.text.size()) - 1; i >= 0; --i)
    if (e.text[i] == thousand_) e.Erase(i, 1);
  // An allowed empty text reads as 0 and stays empty, with no normalising.
  if (canEmpty_ && e.text.empty()) {
    value_ = 0;
    return true;
  }
  // A number: an optional '-', digits, at most one decimal separator. A lone '-' is the
  // start of a negative number being typed and counts as 0.
  bool digit = false;
  bool separator = false;
  // Only a leading '-' is skipped, so a '-' anywhere else refuses the text.
  for (size_t i = (!e.text.empty() && e.text[0] == u'-') ? 1 : 0; i < e.text.size(); ++i) {
    const char16_t c = e.text[i];
    if (IsDigit(c)) {
      digit = true;
    } else if (c == decimal_ && !separator) {
      separator = true;
    } else {
      return false;
    }
  }
  // A text without digits passes only as a lone "-". An empty text without canEmpty_, ".", or "-."
  // is refused.
  if (!digit && e.text != u"-") return false;
  // Trimming comes before conversion, so the value is what the trimmed text reads.
  DropSurplusWhole(e);
  DropSurplusDecimals(e);
  std::string ascii;
  for (char16_t c : e.text) ascii.push_back(c == decimal_ ? '.' : static_cast<char>(c));
  double v = 0;
  // A lone "-" reads as 0; the digit rules above leave nothing else unreadable.
  std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  // Turns a read -0 (for example "-0.0") into 0.
  value_ = v == 0 ? 0 : v;
  // Normalising happens after parsing, so grouping follows the current focus and editor mode.
  NormaliseText(e);
  return true;
}

TNumberText::TEdit TNumberText::Current() const { return TEdit{shown_, selStart_, selEnd_}; }

// The selection is clamped to the new text, with the end never before the start. It is stored even
// when the text is unchanged, while OnChange fires only on a text change.
void TNumberText::Show(const TEdit& e) {
  const int n = static_cast<int>(e.text.size());
  selStart_ = std::clamp(e.selStart, 0, n);
  selEnd_ = std::clamp(e.selEnd, selStart_, n);
  if (e.text == shown_) return;
  shown_ = e.text;
  if (OnChange) OnChange();
}

void TNumberText::RefreshText(TEdit e) {
  // An unchanged text skips parsing, so a selection-only change applies directly. A refused text
  // brings back the current text and selection.
  if (e.text != shown_ && !ParseText(e)) e = Current();
  Show(e);
}

void TNumberText::Beep() {
  if (BeepOnError && OnBeep) OnBeep();
}

// --- properties --------------------------------------------------------------------------

void TNumberText::SetEditorMode(bool on) {
  // Outside focus only the flag is stored; grouping is redone on Enter or Leave.
  editorMode_ = on;
  if (!focused_) return;
  TEdit e = Current();
  NormaliseText(e);
  RefreshText(e);
}

void TNumberText::SetCanEmpty(bool on) {
  const bool switchedOff = canEmpty_ && !on;
  canEmpty_ = on;
  // Acts only when emptiness is switched off while the text is empty. The text becomes the lower
  // bound under min checking, or "0", with the caret at its end.
  if (!switchedOff || !shown_.empty()) return;
  const std::u16string t = minChecking_ ? FormatNumber(LowerBound(), decimal_) : u"0";
  const int n = static_cast<int>(t.size());
  RefreshText(TEdit{t, n, n});
}

void TNumberText::SetWholeLen(uint8_t len) {
  // Lowering the limit trims the existing text, keeping its leftmost whole digits.
  if (len == 0 || len == wholeLen_) return;
  wholeLen_ = len;
  TEdit e = Current();
  DropSurplusWhole(e);
  RefreshText(e);
}

void TNumberText::SetDecimalLen(uint8_t len) {
  // Going to 0 also removes the separator and the decimals from the shown text.
  decimalLen_ = len;
  TEdit e = Current();
  DropSurplusDecimals(e);
  RefreshText(e);
}

// The bounds are order-free: with Min 10 and Max 2, they are 2 and 10.
double TNumberText::LowerBound() const { return std::min(min_, max_); }
double TNumberText::UpperBound() const { return std::max(min_, max_); }

void TNumberText::ApplyLowerBound() {
  if (canEmpty_ && shown_.empty()) return;
  // An out-of-range value is clamped through SetValue, with no OnBoundError; an allowed empty text
  // is left alone.
  if (minChecking_ && value_ < LowerBound()) SetValue(LowerBound());
}

void TNumberText::ApplyUpperBound() {
  if (canEmpty_ && shown_.empty()) return;
  if (maxChecking_ && value_ > UpperBound()) SetValue(UpperBound());
}

void TNumberText::SetMinChecking(bool on) {
  if (on == minChecking_) return;
  minChecking_ = on;
  ApplyLowerBound();
}

void TNumberText::SetMaxChecking(bool on) {
  if (on == maxChecking_) return;
  maxChecking_ = on;
  ApplyUpperBound();
}

void TNumberText::SetMin(double v) {
  if (v == min_) return;
  min_ = v;
  ApplyLowerBound();
}

void TNumberText::SetMax(double v) {
  if (v == max_) return;
  max_ = v;
  ApplyUpperBound();
}

void TNumberText::SetThousandGrouping(bool on) {
  grouping_ = on;
  TEdit e = Current();
  NormaliseText(e);
  RefreshText(e);
}

void TNumberText::SetThousandSeparator(char16_t c) {
  // '.' is refused because TypeChar always takes '.' as a decimal key. The current separators and
  // an unchanged character are refused too.
  if (c == u'-' || c == u'.' || IsDigit(c) || c == decimal_ || c == thousand_) return;
  TEdit e = Current();
  // Old separators are swapped in the copy before thousand_ changes, so ParseText then strips the
  // new character and regroups.
  if (grouping_) std::replace(e.text.begin(), e.text.end(), thousand_, c);
  thousand_ = c;
  if (grouping_) RefreshText(e);
}

void TNumberText::SetDecimalSeparator(char16_t c) {
  if (c == u'-' || IsDigit(c) || c == decimal_ || c == thousand_) return;
  TEdit e = Current();
  const int sep = SeparatorIndex(e.text);
  // Only the one separator character is swapped; the value stays.
  if (sep >= 0) e.text[sep] = c;
  decimal_ = c;
  RefreshText(e);
}

void TNumberText::SetValue(double v) {
  // NaN and infinities are ignored.
  if (!std::isfinite(v)) return;
  // A "-" (or "-0") being typed reads as 0 but shows no 0: a value set from outside replaces
  // it, or the next digit typed would make the new value negative.
  const bool signBeingTyped = value_ == 0 && !shown_.empty() && shown_[0] == u'-';
  if (v == value_ && !signBeingTyped) return;
  value_ = v;
  const std::u16string t = FormatNumber(v, decimal_);
  const int n = static_cast<int>(t.size());
  // The formatted text is parsed, so digit limits apply to the value too: with decimalLen_ 0,
  // SetValue(2.5) shows "2" and Value() returns 2.
  RefreshText(TEdit{t, n, n});
}

int32_t TNumberText::IntValue() const {
  // With the default rounding mode, halves go to even: 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(value_);
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

void TNumberText::SetText(std::u16string_view text) {
  // The same text is neither parsed nor checked against the bounds.
  if (text == shown_) return;
  const int n = static_cast<int>(text.size());
  TEdit e{std::u16string(text), n, n};
  if (!ParseText(e)) return;
  Show(e);
  CheckBounds();
}

void TNumberText::SetSelection(int start, int length) {
  const int n = static_cast<int>(shown_.size());
  // A negative length selects backwards: start 5 with length -3 selects 2..5.
  int a = start, b = start + length;
  if (b < a) std::swap(a, b);
  selStart_ = std::clamp(a, 0, n);
  selEnd_ = std::clamp(b, selStart_, n);
}

// --- input --------------------------------------------------------------------------------

bool TNumberText::CheckBounds() {
  // An allowed empty text always passes.
  if (canEmpty_ && shown_.empty()) {
    boundsValid_ = true;
    return true;
  }
  const bool minViolation = minChecking_ && value_ < LowerBound();
  // A min violation takes precedence, so only one bound is reported.
  const bool maxViolation = !minViolation && maxChecking_ && value_ > UpperBound();
  if (!minViolation && !maxViolation) {
    boundsValid_ = true;
    return true;
  }
  boundsValid_ = false;
  const double bound = minViolation ? LowerBound() : UpperBound();
  if (OnBoundError) OnBoundError(minViolation, bound);
  if (CanTakeFocus && CanTakeFocus() && OnTakeFocus) OnTakeFocus();
  // The focus request above comes first, so OnTakeFocus fires even when the call then throws from
  // SetText or Leave.
  if (!OnBoundError) throw EBoundError(minViolation, bound);
  return false;
}

// Every branch edits a copy; the closing RefreshText parses it, and a refused result leaves the
// box as it was.
void TNumberText::TypeChar(char16_t c) {
  if (ReadOnly) return;
  TEdit e = Current();
  const bool negative = !e.text.empty() && e.text[0] == u'-';
  if (c == u'\b') {
    if (e.selEnd > e.selStart) {
      e.DeleteSelection();
    } else if (e.selStart > 0) {
      const int at = e.selStart - 1;
      const char16_t gone = e.text[at];
      e.Erase(at, 1);
      // Backspacing over a thousand separator also removes the digit before it: "1,234" with the
      // caret at 2 becomes "234".
      if (gone == thousand_ && at > 0) e.Erase(at - 1, 1);
    } else {
      Beep();
    }
    // Deleting the separator joins the decimals to the whole part: with wholeLen_ 3, "123.45"
    // becomes "12345", which is then trimmed to "123".
    DropSurplusWhole(e);
    NormaliseText(e);
    // Keeps the caret after the '-', so the next digit goes behind it.
    if (!e.text.empty() && e.text[0] == u'-' && e.selStart == 0) e.selStart = e.selEnd = 1;
  } else if (c == u'-') {
    // A non-negative lower bound under min checking refuses any '-'.
    if (minChecking_ && LowerBound() >= 0) {
      Beep();
    } else if (InvertSign) {
      // Toggling works wherever the caret is, and inserting at 0 shifts the caret right by one.
      if (negative) {
        e.Erase(0, 1);
      } else {
        e.Insert(0, u"-");
      }
    } else {
      e.DeleteSelection();
      // Without InvertSign, '-' is accepted only at the start, with no '-' already there, once the
      // selection is deleted.
      if (e.selStart > 0 || (!e.text.empty() && e.text[0] == u'-')) {
        Beep();
      } else {
        e.Insert(0, u"-");
        NormaliseText(e);
      }
    }
  } else if (IsDigit(c)) {
    e.DeleteSelection();
    const int caret = e.selStart;
    // A digit in front of the '-' is refused.
    if (caret == 0 && !e.text.empty() && e.text[0] == u'-') {
      Beep();
    } else {
      const int sep = SeparatorIndex(e.text);
      const bool whole = sep < 0 || caret <= sep + 1;
      // A digit goes in only while its part is below the limit: with decimalLen_ 2, a third
      // decimal typed at the end of "1.25" beeps.
      const bool room = whole ? WholeDigits(e.text) < wholeLen_ : DecimalDigits(e.text) < decimalLen_;
      if (room) {
        e.Insert(caret, std::u16string(1, c));
        NormaliseText(e);
      } else {
        Beep();
      }
    }
  } else if (c == u'.' || c == decimal_) {
    // Both '.' and decimal_ type the separator. A second separator, or any separator in a
    // whole-number box, is refused.
    if (SeparatorIndex(e.text) >= 0 || decimalLen_ == 0) {
      Beep();
    } else {
      e.DeleteSelection();
      // A separator inserted mid-number can leave too many decimals: with decimalLen_ 2, "12345"
      // with the caret at 1 becomes "1.2345", which is then trimmed to "1.23".
      e.Insert(e.selStart, std::u16string(1, decimal_));
      DropSurplusDecimals(e);
      NormaliseText(e);
    }
  } else {
    Beep();
    return;
  }
  RefreshText(e);
}

bool TNumberText::KeyDown(int virtualKey, TShiftState shift) {
  if (ReadOnly) return false;
  if (virtualKey == vkDelete) {
    // Delete with any modifier is taken and does nothing.
    if (shift != 0) return true;
    TEdit e = Current();
    const int n = static_cast<int>(e.text.size());
    if (e.selEnd > e.selStart) {
      e.DeleteSelection();
    } else if (e.selStart < n) {
      const int at = e.selStart;
      const char16_t gone = e.text[at];
      e.Erase(at, 1);
      // Deleting a thousand separator also removes the digit after it: "1,234" with the caret at 1
      // becomes "134".
      if (gone == thousand_ && at < static_cast<int>(e.text.size())) e.Erase(at, 1);
    } else {
      Beep();
      return true;
    }
    DropSurplusWhole(e);
    NormaliseText(e);
    RefreshText(e);
    return true;
  }
  // Any other key is looked up in FunctionList, and an unknown one is left to the widget.
  const int line = FunctionList.Find(virtualKey, shift);
  if (line < 0) return false;
  const double before = value_;
  // The result goes through SetValue, so digit limits apply but no bound check runs.
  if (const auto result = FunctionList.Apply(line, value_, decimal_)) SetValue(*result);
  selStart_ = selEnd_ = static_cast<int>(shown_.size());
  // An unchanged value beeps, including when Apply returns nothing.
  if (value_ == before) Beep();
  return true;
}

void TNumberText::Paste(std::u16string_view clipboard) {
  if (ReadOnly || clipboard.empty()) return;
  TEdit e = Current();
  e.DeleteSelection();
  e.selEnd = e.selStart;
  // The clipboard text replaces the selection and the caret ends after it. The whole result must
  // parse or the paste is dropped, and no bound check runs.
  e.Insert(e.selStart, clipboard);
  if (ParseText(e)) Show(e);
}

void TNumberText::EditedOutside(std::u16string_view text, int caret) {
  TEdit e{std::u16string(text), caret, caret};
  // No bound check runs here; a text that does not parse leaves the old text and selection shown.
  if (e.text != shown_ && ParseText(e)) Show(e);
}

void TNumberText::Undo() {
  if (ReadOnly) return;
  // Goes back to the value held when focus arrived.
  if (value_ != entryValue_) SetValue(entryValue_);
}

void TNumberText::Click() {
  // A zero value always selects everything, so typing replaces the "0".
  if ((AutoSelectOnClick && SelLength() == 0) || value_ == 0) {
    selStart_ = 0;
    selEnd_ = static_cast<int>(shown_.size());
  }
}

void TNumberText::Enter() {
  focused_ = true;
  // After a failed bound check the older entry value stays, so Undo keeps returning to the last
  // value that passed.
  if (boundsValid_) entryValue_ = value_;
  if (editorMode_) {
    TEdit e = Current();
    NormaliseText(e);
    RefreshText(e);
  }
  if (OnEnter) OnEnter();
}

bool TNumberText::Leave() {
  focused_ = false;
  // On failure focused_ is already false, OnExit is skipped and the text is not regrouped.
  if (!CheckBounds()) return false;
  if (OnExit) OnExit();
  if (editorMode_) {
    TEdit e = Current();
    NormaliseText(e);
    // Regroups the text now that the box is unfocused, since editor mode hides grouping only while
    // focused.
    RefreshText(e);
  }
  return true;
}
