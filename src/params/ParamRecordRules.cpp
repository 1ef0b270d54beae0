/*
 * Checks a parameter record against its limits in a fixed order: each column on its own, then the
 * size against the type and the EEPROM image, then the bit names of a bit field. CheckParamRecord
 * walks the columns from colCim to colBitmezonevek through CheckRecordField and stops at the first
 * problem. Only when every column passes does it run CheckRecordLayout and then CheckBitNames, so
 * those checks see a Cim and Meret already within range. Each check returns an empty optional when
 * its rule holds.
 */
#include "params/ParamRecordRules.h"

#include <algorithm>
#include <cstdint>

#include "params/ByteText.h"
#include "params/EepromImage.h"
#include "params/ParamGridColumns.h"

int SizeForTypeText(std::string_view tipus) {
  if (tipus == "byte") return 1;
  // The empty test guards tipus[0], so an empty type falls through to 0. Only the first letter is
  // looked at here, so any text starting with "w" gives 2.
  if (!tipus.empty() && tipus[0] == 'w') return 2;
  if (!tipus.empty() && tipus[0] == 'l') return 4;
  return 0;
}

std::optional<TRecordProblem> CheckRecordField(int column, const TParamRecordFacts& record) {
  const auto broken = [column](TRecordRule rule) { return std::optional<TRecordProblem>({rule, column}); };
  switch (column) {
    case colCim:
      if (record.Cim < 0 || record.Cim > TEepromImage::kLastAddress) return broken(TRecordRule::AddressOutOfRange);
      break;
    case colMeret:
      if (record.Meret < 0 || record.Meret > kMaxByteText) return broken(TRecordRule::SizeOutOfRange);
      break;
    case colKategoria:
    case colLeiras:
      // Both text columns share one branch, and the ternary picks the text of the column being
      // checked. size() counts bytes, which in code page 1250 are the characters.
      if ((column == colKategoria ? record.Kategoria : record.Leiras).size() > static_cast<size_t>(kMaxRecordText))
        return broken(TRecordRule::TextTooLong);
      break;
    case colTipus:
      if (std::ranges::find(ParamTypeNames(), record.Tipus) == ParamTypeNames().end())
        return broken(TRecordRule::UnknownType);
      break;
    default:
      break;
  }
  return std::nullopt;
}

std::optional<TRecordProblem> CheckRecordLayout(const TParamRecordFacts& record) {
  const int typeSize = SizeForTypeText(record.Tipus);
  // A type of size 0 accepts any Meret. A word with Meret 4 gives SizeOfType with Limit 2 and
  // Found 4.
  if (typeSize != 0 && record.Meret != typeSize)
    return TRecordProblem{TRecordRule::SizeOfType, colMeret, typeSize, record.Meret};
  // TooLong is reported as the same rule as an out-of-range Meret. OutOfImage leaves the switch
  // and reaches the BeyondImage return below.
  switch (CheckImageFit(record.Cim, record.Meret)) {
    case TImageFit::Fits:
      return std::nullopt;
    case TImageFit::TooLong:
      return TRecordProblem{TRecordRule::SizeOutOfRange, colMeret};
    case TImageFit::OutOfImage:
      break;
  }
  return TRecordProblem{TRecordRule::BeyondImage, colMeret};
}

std::optional<TRecordProblem> CheckBitNames(const TParamRecordFacts& record) {
  if (ParamTypeOf(record.Tipus) != TParamType::Bitmezo) return std::nullopt;
  const auto names = static_cast<int64_t>(ReadListText(record.Bitmezonevek).size());
  // The clamp keeps 8 × Meret from overflowing and turns a negative Meret into 0 bits. With Meret
  // 2, 16 names pass and a 17th gives TooManyBitNames with Limit 16 and Found 17.
  const int64_t bits = 8 * std::clamp<int64_t>(record.Meret, 0, INT64_MAX / 8);
  if (names <= bits) return std::nullopt;
  return TRecordProblem{TRecordRule::TooManyBitNames, colBitmezonevek, bits, names};
}

std::optional<TRecordProblem> CheckParamRecord(const TParamRecordFacts& record) {
  // Columns in this span that have no rule fall to the default case and pass.
  for (int column = colCim; column <= colBitmezonevek; ++column)
    if (auto problem = CheckRecordField(column, record)) return problem;
  if (auto problem = CheckRecordLayout(record)) return problem;
  return CheckBitNames(record);
}
