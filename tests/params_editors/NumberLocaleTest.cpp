// The number box's rules must not depend on the process locale: the Qt programs take the
// user's, and a Hungarian one reads and writes numbers with a decimal comma, which would
// turn every decimal the box reads into a whole number.

#include <gtest/gtest.h>

#include <string>

#include "params/FunctionList.h"
#include "params/NumberText.h"
#include "support/CommaLocale.h"

namespace {

TEST(NumberLocale, DecimalsReadAndShownTheSameUnderADecimalCommaLocale) {
  CommaLocale locale;
  if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is installed or can be built (localedef)";

  TNumberText box(TNumberSeparators{u'\u00A0', u','});
  box.SetDecimalLen(2);
  box.SetText(u"12,5");
  EXPECT_DOUBLE_EQ(box.Value(), 12.5);
  box.SetText(u"-0,25");
  EXPECT_DOUBLE_EQ(box.Value(), -0.25);
  EXPECT_EQ(TNumberText::FormatNumber(1234.5, u','), u"1234,5");
  EXPECT_EQ(TNumberText::FormatNumber(1e20, u','), u"100000000000000000000");

  TFunctionList list;
  list.Lines = {";70;+;0,5", ";71;*;+2"};
  EXPECT_EQ(list.Apply(0, 1, u','), 1.5);
  EXPECT_EQ(list.Apply(1, 1.25, u','), 2.5);

  box.SetMaxChecking(true);
  box.SetMax(10.5);
  box.OnBoundError = nullptr;
  try {
    box.SetText(u"11");
    ADD_FAILURE() << "no bound error";
  } catch (const EBoundError& e) {
    EXPECT_STREQ(e.what(), "Maximum value is 10.50");
  }
}

}  // namespace
