#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The limits a parameter record keeps, whoever makes it: the table's text columns, the
// size each number type has, the EEPROM image the parameter must lie in, and the bits a
// bit field can name. Texts are code page 1250, as the table holds them.

// Kategoria, Leiras and Tipus are text columns of 50 characters.
inline constexpr int kMaxRecordText = 50;

// The size a type has: 1 for "byte", 2 for a text beginning with "w", 4 for one beginning
// with "l"; 0 when the type keeps the size it has. Choosing a type in the grid sets it.
int SizeForTypeText(std::string_view tipus);

// Which rule a record breaks.
enum class TRecordRule {
  AddressOutOfRange,  // Cim is not 0 .. the image's last address
  SizeOutOfRange,     // Meret is not 0 .. the longest byte text
  TextTooLong,        // Kategoria or Leiras holds more than kMaxRecordText characters
  UnknownType,        // Tipus is none of the six type names
  SizeOfType,         // a byte, word or longword whose Meret is not the type's size
  BeyondImage,        // the parameter's bytes reach past the image's last address
  TooManyBitNames,    // a bit field names more bits than its Meret bytes hold
};

// A broken rule: the column it is reported at (a ParamGridColumns position), the limit the
// rule sets there and what the record holds. Limit and Found are set for SizeOfType (the
// type's size, Meret) and TooManyBitNames (8 × Meret, the names given); they are 0 for the
// other rules.
struct TRecordProblem {
  TRecordRule Rule;
  int Column;
  int64_t Limit = 0;
  int64_t Found = 0;
  bool operator==(const TRecordProblem&) const = default;
};

// What the rules look at in a record.
struct TParamRecordFacts {
  int64_t Cim = 0;
  int64_t Meret = 0;
  std::string_view Kategoria;
  std::string_view Leiras;
  std::string_view Tipus;
  std::string_view Bitmezonevek;  // a list text
};

// The rules in the order a record is checked. A caller that lists every fault checks each
// column on its own (CheckRecordField), and the layout and the bit names only once the
// columns are sound; CheckParamRecord gives the first problem of that order.

// The rule of one column taken alone: Cim, Meret, Kategoria, Leiras and Tipus have one;
// every other column is sound.
std::optional<TRecordProblem> CheckRecordField(int column, const TParamRecordFacts& record);
// The size against the type, then the bytes against the image (reported at Meret).
std::optional<TRecordProblem> CheckRecordLayout(const TParamRecordFacts& record);
// The bit names of a bit field against its bits; other types carry no bit names.
std::optional<TRecordProblem> CheckBitNames(const TParamRecordFacts& record);

// The first rule the record breaks, none when it keeps them all.
std::optional<TRecordProblem> CheckParamRecord(const TParamRecordFacts& record);
