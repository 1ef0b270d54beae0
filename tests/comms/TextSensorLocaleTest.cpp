// Sensor readings must not depend on the process locale: the Qt programs take the user's,
// and a Hungarian one writes numbers with a decimal comma.

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "comms/TextSensor.h"
#include "support/TempDir.h"

namespace {

// Numbers as the Hungarian locale formats them; everything else as in POSIX.
constexpr const char* kCommaLocaleSource = R"(LC_CTYPE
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

std::string Word(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

TEST(TextSensorLocaleTest, ReadingsConvertTheSameUnderADecimalCommaLocale) {
  CommaLocale locale;
  if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is installed or can be built (localedef)";
  struct Case {
    const char* line;
    std::vector<std::string> data;
  };
  const Case cases[] = {
      {"*T=21.53C H=45.6%", {"AITGD" + Word(2153) + Word(456)}},
      {"*T=21,5C H=45,6%", {"AITGD" + Word(2150) + Word(456)}},
      {"*T0=-3.25C T1=0.5C", {"AITGD" + Word(-325), "AITGD" + Word(50)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> got;
    for (const auto& r : ConvertTextSensorLine(c.line)) got.push_back(r.Data);
    EXPECT_EQ(got, c.data);
  }
}

}  // namespace
