#pragma once

// The renderers of the export formats, behind RenderExport.

#include <string>
#include <string_view>

#include "files/GridExport.h"

namespace exportrender {

// "Created: " and the date.
std::string CreatedLine(const TExportDocument& document);
// A number column's cell that holds a whole number: written as a number where the format
// has them, and aligned right.
bool IsNumberCell(const TExportField& field, std::string_view text);
// Code page 1250 text as UTF-8 with &, <, > and " escaped, for HTML and XML.
std::string MarkupText(std::string_view cp1250);

std::string Html(const TExportDocument& document);
std::string Rtf(const TExportDocument& document);
std::string Text(const TExportDocument& document);
// Comma- or tab-separated: a field holding the separator, a double quote or a line break
// is quoted, its double quotes doubled.
std::string Delimited(const TExportDocument& document, char separator);
std::string Dif(const TExportDocument& document);
std::string Sylk(const TExportDocument& document);
bool Docx(const TExportDocument& document, std::string& bytes, std::string& error);
bool Xlsx(const TExportDocument& document, std::string& bytes, std::string& error);

}  // namespace exportrender
