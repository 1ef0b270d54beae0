#pragma once

#include <optional>
#include <string_view>

#include "params/ByteText.h"

// The files recognise a parameter's type by the first letter of `Tipus`, and a type that
// begins with b by its second letter (y: byte, i: bit field). A text that fits none of
// these has no file form. The comparison is exact: "Byte" is not a byte.
std::optional<TParamType> FileParamTypeOf(std::string_view tipus);
