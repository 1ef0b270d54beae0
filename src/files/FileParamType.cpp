/*
 * Maps a type text to a parameter type by its first letter, and a text beginning with 'b' by its
 * second; 'w', 'l', 's' and 't' alone are enough.
 */
#include "files/FileParamType.h"

std::optional<TParamType> FileParamTypeOf(std::string_view tipus) {
  if (tipus.empty()) return std::nullopt;
  switch (tipus[0]) {
    case 'b':
      // A lone "b" is neither a byte nor a bit field.
      if (tipus.size() < 2) return std::nullopt;
      if (tipus[1] == 'y') return TParamType::Byte;
      if (tipus[1] == 'i') return TParamType::Bitmezo;
      return std::nullopt;
    case 'w':
      return TParamType::Word;
    case 'l':
      return TParamType::Longword;
    case 's':
      return TParamType::String;
    case 't':
      return TParamType::Tomb;
    default:
      return std::nullopt;
  }
}
