#include "deviceops/ProgressIndicator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Cp1250.h"
#include "platform/VirtualTime.h"

namespace {

// The indicator's characters as they change, in UTF-8.
struct Recorder {
  explicit Recorder(TProgressIndicator& p) {
    p.OnTextChange = [this, &p] { seen.push_back(Cp1250ToUtf8(p.Text())); };
  }
  std::vector<std::string> seen;
};

TEST(ProgressIndicator, TurnsEveryHundredMillisecondsInOrderWhileShown) {
  VirtualTime vt;
  TProgressIndicator p(vt);
  Recorder r(p);
  EXPECT_EQ(Cp1250ToUtf8(p.Text()), "–");
  EXPECT_FALSE(p.Turning());
  vt.Advance(1000);
  EXPECT_TRUE(r.seen.empty());  // nothing turns before the dialog is shown

  p.Shown();
  vt.Advance(99);
  EXPECT_TRUE(r.seen.empty());
  vt.Advance(1);
  vt.Advance(400);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"|", "/", "–", "\\", "|"}));

  p.Hidden();
  EXPECT_FALSE(p.Turning());
  EXPECT_EQ(vt.ActiveTimerCount(), 0u);  // a hidden dialog costs nothing
  vt.Advance(1000);
  EXPECT_EQ(r.seen.size(), 5u);
}

TEST(ProgressIndicator, AbortStopsAndHoldsTheFlagUntilTheNextShowing) {
  VirtualTime vt;
  TProgressIndicator p(vt);
  Recorder r(p);
  p.Shown();
  EXPECT_FALSE(p.AbortRequested());
  vt.Advance(200);  // "|", "/"
  p.AbortClicked();
  p.AbortClicked();
  EXPECT_TRUE(p.AbortRequested());
  EXPECT_FALSE(p.Turning());
  vt.Advance(500);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"|", "/"}));
  EXPECT_EQ(Cp1250ToUtf8(p.Text()), "/");

  // Closing the dialog does not clear the flag; only showing it again does.
  p.Hidden();
  EXPECT_TRUE(p.AbortRequested());
  p.Shown();
  EXPECT_FALSE(p.AbortRequested());
  vt.Advance(100);
  EXPECT_EQ(r.seen.back(), "–");  // goes on after the last character shown
}

}  // namespace
