#pragma once

#include <string>
#include <string_view>

// The exact conversion of UTF-8 into code page 1250, for files that say they are UTF-8:
// false when the text is not valid UTF-8 or holds a character the code page cannot show,
// where Utf8ToCp1250 would put '?' or take a byte as Latin-1.
bool Utf8ToCp1250Exact(std::string_view utf8, std::string& cp1250);
