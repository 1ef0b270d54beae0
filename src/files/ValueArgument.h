#pragma once

#include <string>
#include <string_view>

// The bytes of a parameter from `--value`, written the way a value file holds it for the
// parameter's type: a decimal number for "byte", "word" and "longword" (a longword also
// negative, as saved), the text for "string", "001 020 255 " (blank-separated bytes) for
// a byte array, and "1010..." (bit 0 first, eight per byte) for "bitmező". The text is
// UTF-8; the result is padded with zero bytes to the parameter's size. A fault comes with
// its reason in `error`, worded to follow the name of whatever held the text ("takes a
// whole number from 0 to 255, not '300'") for a text of another form, or whole when the
// value needs more than `size` bytes.
enum class TValueArgumentFault { None, Form, Size };
TValueArgumentFault ParseValueArgument(std::string_view utf8, std::string_view tipus, int size, std::string& bytes,
                                      std::string& error);
