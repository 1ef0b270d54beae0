#pragma once

#include <string>

class TParamGrid;

// What the grid shows of a cell and how a typed text goes back into it; the window, the
// exports and the command line's export share it, so a file carries what the grid shows.
//
// The definition's byte texts (`Minimum`, `Maximum`, `Alapertek`) are stored as the EEPROM's
// bytes but shown in the readable form of the row's type, as `Beallitott_ertek` shows the
// current value; an empty one (never set) stays empty. A string's text ends at its first zero byte. Any other control byte except
// tab and line breaks is shown as "#" and its code, never as an invisible character.

// Whether the column's bytes are shown and edited in the readable form of the row's type.
bool IsReadableValueColumn(const TParamGrid& grid, int col);

// The text a cell shows (code page 1250).
std::string ShownCellText(const TParamGrid& grid, int col, int row);

// The text an editor of the cell starts from: what the cell shows, without the control-byte
// marks, so that an edit that changes nothing gives the cell back as it was.
std::string EditedCellText(const TParamGrid& grid, int col, int row);

// Stores a text typed into a cell. A readable value column takes the bytes of the readable
// form, and a text equal to what the editor started from changes nothing (the stored bytes
// stay as they are); other columns take the text. False, with a reason in code page 1250, when
// the text is not of the row type's form.
bool StoreEditedCell(TParamGrid& grid, int col, int row, const std::string& text, std::string& error);

// Control bytes other than tab and line breaks as "#" and their code.
std::string VisibleControlBytes(const std::string& text);
