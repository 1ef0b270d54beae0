#pragma once

#include <string>
#include <vector>

// `paramdeck-cli table import --from JETFILE --db NEWFILE`; the arguments after "import".
int TableImport(const std::vector<std::string>& args);
