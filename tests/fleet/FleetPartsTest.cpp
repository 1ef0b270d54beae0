// Target lists, changes checked against a table and the store's own guarantees.

#include <gtest/gtest.h>

#include "fleet/FleetChange.h"
#include "fleet/FleetStore.h"
#include "fleet/FleetTargets.h"
#include "support/TempDir.h"

namespace {

TEST(FleetTargets, ListsAndRangesParseOrAreRefusedWithAReason) {
  struct Case {
    const char* text;
    std::vector<uint32_t> expected;  // empty: refused
  };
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
  ASSERT_TRUE(ParseTargetFile("# depot\n12\n\n3-4, 9  # west\n", out, error)) << error;
  EXPECT_EQ(out, (std::vector<uint32_t>{3, 4, 9, 12}));
  out.clear();
  EXPECT_FALSE(ParseTargetFile("1\nabc\n", out, error));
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
  {
    auto store = OpenSqliteFleetStore(dir.File("s.db"), true, error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->Begin(def));
    TFleetDevice d;
    d.Address = 9;
    d.State = TFleetState::fsDone;
    d.Message = "\xE1rv\xEDz";  // code page 1250 bytes stay as they are
    d.Changed = {{10, 2, "Intervallum", "60", "900"}};
    ASSERT_TRUE(store->SaveDeviceWithSnapshot(d, TSnapshotKind::skAfter, std::string("\0x", 2)));
    ASSERT_TRUE(store->Journal({5, 9, "first"}));
    ASSERT_TRUE(store->Journal({4, 0, "second"}));
  }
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
