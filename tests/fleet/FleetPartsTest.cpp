// Target lists, changes checked against a table and the store's own guarantees.

#include <gtest/gtest.h>

#include "fleet/FleetChange.h"
#include "fleet/FleetReport.h"
#include "fleet/FleetStore.h"
#include "fleet/FleetTargets.h"
#include "platform/Cp1250.h"
#include "support/TempDir.h"

namespace {

TEST(FleetTargets, ListsAndRangesParseOrAreRefusedWithAReason) {
  struct Case {
    const char* text;
    // An empty list means the text must be refused.
    std::vector<uint32_t> expected;  // empty: refused
  };
  // Spaces are allowed, and the output is sorted with duplicates dropped: in " 7 , 3-5 ,4" the 4
  // appears once. In "249-257", 251 to 255 are left out, while 252, 255 and 0 given alone are
  // refused.
  const Case cases[] = {
      {"1,2,3", {1, 2, 3}},
      {" 7 , 3-5 ,4", {3, 4, 5, 7}},
      {"249-257", {249, 250, 256, 257}},
      {"252", {}},
      {"1000", {1000}},
      {"", {}},
      {"1,,2", {}},
      {"1,", {}},
      {"0", {}},
      {"255", {}},
      {"5-3", {}},
      {"x", {}},
      {"1-4294967295", {}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> out;
    std::string error;
    const bool ok = ParseTargetList(c.text, out, error);
    // Success must match a non-empty expectation, and every refusal must come with a reason.
    EXPECT_EQ(ok, !c.expected.empty()) << c.text << ": " << error;
    if (ok) {
      EXPECT_EQ(out, c.expected) << c.text;
    } else {
      EXPECT_FALSE(error.empty()) << c.text;
    }
  }
}

TEST(FleetTargets, AFileTakesCommentsBlankLinesAndRanges) {
  std::vector<uint32_t> out;
  std::string error;
  // "#" starts a comment that runs to the end of its line, blank lines are skipped, and the result
  // is sorted.
  ASSERT_TRUE(ParseTargetFile("# depot\n12\n\n3-4, 9  # west\n", out, error)) << error;
  EXPECT_EQ(out, (std::vector<uint32_t>{3, 4, 9, 12}));
  out.clear();
  EXPECT_FALSE(ParseTargetFile("1\nabc\n", out, error));
  // A refusal names the line on which the bad entry stands.
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

TEST(FleetStore, RecordsSurviveReopeningAndTheJournalKeepsItsOrder) {
  TempDir dir;
  std::string error;
  TFleetDefinition def;
  def.Targets.Addresses = {3, 9};
  def.Change.Kind = TChangeKind::ckImage;
  def.Change.Image = std::string("\0\1\2", 3);
  def.Options.TimeoutMs = 5000;
  def.Options.OnlyDifferent = false;  // not the default, so that the store must keep it
  {
    auto store = OpenSqliteFleetStore(dir.File("s.db"), true, error);
    ASSERT_TRUE(store) << error;
    // Begin records both targets. Address 3 is never saved, so it stays pending and comes first in
    // the sorted Devices list.
    ASSERT_TRUE(store->Begin(def));
    TFleetDevice d;
    d.Address = 9;
    d.State = TFleetState::fsDone;
    d.Message = "\xE1rv\xEDz";  // code page 1250 bytes stay as they are
    d.Changed = {{10, 2, "Intervallum", "60", "900"}};
    ASSERT_TRUE(store->SaveDeviceWithSnapshot(d, TSnapshotKind::skAfter, std::string("\0x", 2)));
    ASSERT_TRUE(store->Journal({5, 9, "first"}));
    // The journal comes back in the order it was written, even though the first field goes from 5
    // to 4.
    ASSERT_TRUE(store->Journal({4, 0, "second"}));
  }
  // Opening without create fails when the file does not exist.
  EXPECT_FALSE(OpenSqliteFleetStore(dir.File("missing.db"), false, error));
  auto store = OpenSqliteFleetStore(dir.File("s.db"), false, error);
  ASSERT_TRUE(store) << error;
  ASSERT_TRUE(store->Definition());
  EXPECT_TRUE(*store->Definition() == def);
  const auto devices = store->Devices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].State, TFleetState::fsPending);
  EXPECT_EQ(devices[1].Message, "\xE1rv\xEDz");
  ASSERT_EQ(devices[1].Changed.size(), 1u);
  EXPECT_EQ(devices[1].Changed[0].After, "900");
  EXPECT_EQ(store->Snapshot(9, TSnapshotKind::skAfter), std::string("\0x", 2));
  const auto journal = store->JournalEntries();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].Text, "first");
  EXPECT_EQ(journal[1].Text, "second");
}

}  // namespace

namespace {

TEST(FleetStatus, CsvKeepsOneLinePerDeviceAndQuotesWhatNeedsIt) {
  TFleetDevice done;
  done.Address = 7;
  done.State = TFleetState::fsDone;
  done.RemoteHost = "10.1.2.3";
  done.RemotePort = 40001;
  done.Started = 1767268800000;  // 2026-01-01 12:00:00 UTC
  done.Ended = 1767268801234;
  done.Written = 2;
  done.Verified = TVerified::vYes;
  TFleetDevice failed;
  failed.Address = 9;
  failed.State = TFleetState::fsFailed;
  failed.Message = Hu("Hiba, \"egy\"\r\nCím: 88");
  TFleetDevice unseen;
  unseen.Address = 12;
  unseen.State = TFleetState::fsNotSeen;
  // Unset times and remote are empty fields, and the remote joins host and port with a colon. The
  // message's CR LF becomes "; ", its quotes are doubled, and the field is quoted. The message is
  // written out as UTF-8.
  EXPECT_EQ(FleetStatusCsv({done, failed, unseen}),
            "address,remote,state,started,ended,changed,verified,message\n"
            "7,10.1.2.3:40001,done,2026-01-01T12:00:00.000Z,2026-01-01T12:00:01.234Z,2,yes,\n"
            "9,,failed,,,0,,\"Hiba, \"\"egy\"\"; C\xC3\xADm: 88\"\n"
            "12,,not-seen,,,0,,\n");
  const std::string json = FleetStatusJson({failed});
  EXPECT_NE(json.find("\"address\": 9"), std::string::npos) << json;
  EXPECT_NE(json.find("\"message\": \"Hiba, \\\"egy\\\"; C\xC3\xADm: 88\""), std::string::npos) << json;
  // The text summary counts every state, including the states no device is in.
  EXPECT_NE(FleetStatusText({done, failed, unseen}).find("3 devices, 0 pending, 0 working, 1 done, 0 unchanged, 1 failed, 1 not-seen"),
            std::string::npos);
}

}  // namespace
