#pragma once

// A process locale whose decimal point is a comma, as the Qt programs run under a Hungarian
// user: the installed Hungarian locale, or one compiled for the occasion.

#include <locale.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/TempDir.h"

// Numbers as the Hungarian locale formats them; everything else as in POSIX.
inline constexpr const char* kCommaLocaleSource = R"(LC_CTYPE
copy "POSIX"
END LC_CTYPE
LC_COLLATE
copy "POSIX"
END LC_COLLATE
LC_NUMERIC
decimal_point ","
thousands_sep ""
grouping -1
END LC_NUMERIC
LC_MONETARY
copy "POSIX"
END LC_MONETARY
LC_TIME
copy "POSIX"
END LC_TIME
LC_MESSAGES
copy "POSIX"
END LC_MESSAGES
)";

// Puts the process under a locale whose decimal point is a comma for the test's duration:
// the installed Hungarian one, or one compiled for the occasion.
class CommaLocale {
 public:
  CommaLocale() {
    if (Use("hu_HU.UTF-8")) return;
    const std::string source = dir_.File("comma");
    std::ofstream(source) << kCommaLocaleSource;
    // localedef warns about the categories left out, and says so in its exit code.
    const std::string cmd =
        "localedef -i '" + source + "' -f UTF-8 '" + dir_.File("comma.UTF-8") + "' >/dev/null 2>&1";
    (void)std::system(cmd.c_str());
    ::setenv("LOCPATH", dir_.Path().c_str(), 1);
    Use("comma.UTF-8");
  }
  ~CommaLocale() {
    ::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
  }
  bool Active() const { return active_; }

 private:
  bool Use(const char* name) {
    active_ = ::setlocale(LC_NUMERIC, name) != nullptr && *::localeconv()->decimal_point == ',';
    return active_;
  }
  TempDir dir_;
  bool active_ = false;
};

