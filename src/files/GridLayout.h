#pragma once

#include <filesystem>

class IniFile;
class TParamGrid;
class TParamMessages;

// The grid's column layout in an INI file, as the grid control writes it: six sections
// ("Common", "Columns Sort Kind", "Visible Columns", "Sorted", "Positions", "Columns Sizes")
// with one key "Column<i>" per column, i its index in creation order.

// Writes the layout into the open file (inside the caller's update, if any); false after the
// first failed write (the file's ErrorText says why).
bool WriteGridLayout(const TParamGrid& grid, IniFile& ini);

// Whether the file holds any of the layout's sections.
bool HasGridLayout(IniFile& ini);

// Sets every column's sort direction, visibility, place and width from the file; a missing
// key leaves ascending, visible, the column's index as its place and its current width. A
// column marked sorted sorts the rows. A file without any layout section leaves the grid's
// layout as it is, as a missing file does.
void ReadGridLayout(TParamGrid& grid, IniFile& ini);

// "Kinézet betöltése...": the layout of a chosen file. False (and shown) when the file
// cannot be read; the grid then stays as it was.
bool LoadGridLayoutFile(TParamGrid& grid, const std::filesystem::path& path, TParamMessages& messages);
