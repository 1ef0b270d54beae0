#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Modifier keys held with a key, as a set of bits.
enum TShiftKey : unsigned { sskShift = 1u, sskCtrl = 2u, sskAlt = 4u };
using TShiftState = unsigned;

// Virtual-key codes of the keys the default key functions and the number box use. The
// codes are those a key-function line names; the widget maps its toolkit's keys to them.
enum TVirtualKey : int {
  vkBack = 8,
  vkDelete = 46,
  vkE = 69,
  vkM = 77,
  vkAdd = 107,       // numeric keypad plus
  vkSubtract = 109,  // numeric keypad minus
};

// Arithmetic key functions of a number box, one line each: "modifiers;key;operator;operand",
// e.g. "Ctrl;69;/;1000" divides the value by 1000 on Ctrl+E. The modifier field names
// "Shift", "Ctrl" and "Alt" (found anywhere in the line); the key is a decimal virtual-key
// code; the operator is the first character of its field, one of + - * /; the operand is
// the rest of the line after the third ';', written with the locale's decimal separator.
class TFunctionList {
 public:
  // The seven default lines: E and M multiply by 1000 and 1000000, Ctrl with them divides,
  // Ctrl+keypad minus changes the sign, Shift+keypad plus and minus step by one.
  TFunctionList();

  std::vector<std::string> Lines;  // UTF-8

  static const std::vector<std::string>& DefaultLines();

  // The last line (searched from the end) whose modifiers are exactly `shift` and whose
  // key is `key`; -1 when none.
  int Find(int key, TShiftState shift) const;

  // The value after line `index` acts on `value`, or nothing when the line cannot change
  // it: an operator other than the four, an operand that is not a number, a division by 0.
  std::optional<double> Apply(int index, double value, char16_t decimalSeparator) const;

  // The fields of a line.
  static TShiftState LineModifiers(std::string_view line);
  static std::optional<int> LineKey(std::string_view line);
  static char LineOperator(std::string_view line);
  static std::optional<double> LineOperand(std::string_view line, char16_t decimalSeparator);
};
