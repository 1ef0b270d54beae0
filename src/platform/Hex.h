#pragma once

#include <string>
#include <string_view>

// Bytes as hexadecimal text and back, for the communication log, the command line and the
// simulated device alike.

// Each byte as two upper-case digits and a blank: "FD 01 FA " (the communication log's form).
std::string HexText(std::string_view bytes);
// Upper-case digits with one blank between bytes: "FD 01 FA" (the command line's form).
std::string FormatHex(std::string_view bytes);

enum class THexParse { Ok, BadCharacter, OddDigitCount };
// Two digits per byte, either case. Characters listed in `separators` may stand anywhere and
// are skipped; any other non-digit fails. bytes holds what was read before a failure.
THexParse ParseHexBytes(std::string_view text, std::string& bytes, std::string_view separators = " \t\n\v\f\r");
// ParseHexBytes with blanks (white space) as the only separators.
inline bool ParseHex(std::string_view text, std::string& bytes) { return ParseHexBytes(text, bytes) == THexParse::Ok; }
