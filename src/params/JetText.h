#pragma once

#include <string>
#include <string_view>

// A text value as a Jet 4 file stores it: UTF-16LE code units, or, when it starts with the
// bytes FF FE, "compressed": one byte per character below U+0100, a 00 byte switching to
// and from two bytes per character. Returns the UTF-8 text, NUL characters included.
// `whole` becomes false when the bytes do not form a complete text (an odd byte in
// two-byte mode, an unpaired surrogate, which become U+FFFD).
std::string JetTextToUtf8(std::string_view stored, bool& whole);
