// Sensor readings must not depend on the process locale: the Qt programs take the user's,
// and a Hungarian one writes numbers with a decimal comma.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comms/TextSensor.h"
#include "support/CommaLocale.h"

namespace {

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
