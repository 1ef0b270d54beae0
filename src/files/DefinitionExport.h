#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class TParamGrid;
class TParamMessages;

// The table's definition in a neutral INI form for other software: one section
// "parameter<n>" per exported row (NAME, DESCRIPTION, POSITION, WRITE_RIGHTS, READ_RIGHTS,
// TYPE, LENGTH) and "TABLE" with the table's SIZE. Reserved rows ("fenntartott") and
// placeholder rows (only dashes, or only x letters) are left out.

// An identifier from a description: its word characters (digits, ASCII letters and the
// Hungarian accented letters) with each word's first letter in upper case, then
// FoldAccents. "Mérési idő (s)" gives "MeresiIdoS". Code page 1250 in and out.
std::string MakeIdentifier(std::string_view text);

// CR LF becomes a blank, any other character below 0x20 "_", and the eighteen Hungarian
// accented letters their plain ASCII letters.
std::string FoldAccents(std::string_view text);

// Writes the export of the grid's rows, in its order. Keys already in the file are
// overwritten; everything else in it stays. The file is replaced in one step; a failure
// is shown through `messages`. Returns whether it was written.
bool ExportDefinition(const TParamGrid& grid, const std::filesystem::path& path, TParamMessages& messages);
