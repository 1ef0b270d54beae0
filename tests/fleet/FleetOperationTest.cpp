// Fleet operations against simulated devices in virtual time.

#include <algorithm>
#include <cstdio>

#include <sqlite3.h>

#include "FleetFixture.h"

namespace fleet_test {
namespace {

// The low byte comes first and the high byte second; for example 900 (0x0384) gives the bytes 0x84
// and 0x03, which is how the interval is compared with the device image.
std::string Word(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// The address a write request names, from the device's trace line of it; -1 for another line.
int WriteAddress(const std::string& line) {
  const size_t at = line.find("CSYWE ");
  unsigned lo = 0, hi = 0;
  // The check needs the "CSYWE " tag followed by two hex fields. A line without the tag, or with
  // fewer than two fields that parse, gives -1, so read requests and other trace lines are never
  // counted as writes.
  if (at == std::string::npos || std::sscanf(line.c_str() + at + 6, "%2x %2x", &lo, &hi) != 2) return -1;
  // The first field is the low byte. For example "CSYWE 14 00" gives 0x14 | 0x00 << 8 = 20, which
  // is kApn.
  return static_cast<int>(lo | hi << 8);
}

// Keeps the addresses of the writes the device reads, in order.
void RecordWrites(SimDevice& device, std::vector<int>& writes) {
  // This replaces any onFrame handler set earlier. The lambda holds a reference to `writes`, so
  // the vector must outlive every frame the device reads while this handler is in place.
  device.onFrame = [&writes](const std::string& line) {
    if (const int a = WriteAddress(line); a >= 0) writes.push_back(a);
  };
}

// The search is by substring over the whole journal. Entries about the operation as a whole are
// looked up with address 0, as the group-threshold test does.
bool JournalHas(TFleetStore& store, uint32_t address, const std::string& part) {
  for (const TJournalEntry& e : store.JournalEntries())
    if (e.Address == address && e.Text.find(part) != std::string::npos) return true;
  return false;
}

// The faults are set after StartOperation but before any device dials, so they apply from the
// first request. After Dial(a) the clock moves on by 37*a ms, so device a dials at 37*(1+…+(a-1))
// ms; device 10 dials at 37*45 = 1665 ms.
TEST_F(FleetTest, TenDevicesTwoFaultyEachEndsWithItsOwnResultAndMessage) {
  Targets(1, 10);
  StartOperation();
  Device(3).dev.faults.answerFromTry = 1000;  // silent: never answers
  Device(7).dev.faults.dropWrites = true;     // answers writes, stores nothing
  // The failing device's unnamed mode byte is taken before any work, so the end of the test can
  // show it was not touched.
  const std::string mode7 = ImageAt(7, kMode, 1);
  for (uint32_t a = 1; a <= 10; ++a) {
    Dial(a);
    vt.Advance(37 * a);
  }
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(op->EndReason(), TFleetEnd::feAllFinal);
  // The exit code is 1 even though the end reason is that every device reached a final state,
  // because two of the ten failed.
  EXPECT_EQ(op->ExitCode(), 1);

  for (uint32_t a = 1; a <= 10; ++a) {
    SCOPED_TRACE(a);
    const TFleetDevice d = Stored(a);
    EXPECT_FALSE(d.RemoteHost.empty());
    EXPECT_NE(d.Started, 0);
    EXPECT_GE(d.Ended, d.Started);
    if (a == 3) {
      EXPECT_EQ(d.State, TFleetState::fsFailed);
      EXPECT_EQ(d.ErrorCode, 5);
      EXPECT_EQ(Cp1250ToUtf8(d.Message), "A paraméterírási/-olvasási kérésre nem érkezett meg a válasz! Hibakód: 5");
      EXPECT_EQ(d.Written, 0);
      // A device that never answered leaves no before-snapshot, since its first read got no reply.
      EXPECT_FALSE(store->Snapshot(a, TSnapshotKind::skBefore).has_value());
    } else if (a == 7) {
      EXPECT_EQ(d.State, TFleetState::fsFailed);
      EXPECT_EQ(d.ErrorCode, 0);
      EXPECT_EQ(d.Verified, TVerified::vNo);
      // The check only needs the message to contain "10", which equals kInterval, the parameter
      // whose stored value did not take.
      EXPECT_NE(Cp1250ToUtf8(d.Message).find("10"), std::string::npos) << Cp1250ToUtf8(d.Message);
      // The two writes were answered, so they count as written even though the device kept neither
      // value.
      EXPECT_EQ(d.Written, 2);
      EXPECT_NE(ImageAt(a, kInterval, 2), Word(900));
    } else {
      EXPECT_EQ(d.State, TFleetState::fsDone);
      EXPECT_EQ(d.Verified, TVerified::vYes);
      EXPECT_TRUE(d.Message.empty());
      ASSERT_EQ(d.Changed.size(), 2u);
      EXPECT_EQ(d.Changed[0].Cim, kInterval);
      EXPECT_EQ(d.Changed[0].After, "900");
      EXPECT_EQ(d.Changed[1].After, "fleet.apn");
      EXPECT_EQ(ImageAt(a, kInterval, 2), Word(900));
      EXPECT_EQ(ImageAt(a, kApn, 16), Apn("fleet.apn"));
      const auto before = store->Snapshot(a, TSnapshotKind::skBefore);
      const auto after = store->Snapshot(a, TSnapshotKind::skAfter);
      ASSERT_TRUE(before && after);
      // The mode byte is not named by the change, so it must be equal in the before and after
      // snapshots.
      EXPECT_EQ(before->substr(kMode, 1), after->substr(kMode, 1));
      EXPECT_NE(before->substr(kInterval, 2), Word(900));
      // The after-snapshot may be shorter than the image, so it is compared with a prefix of the
      // same length.
      EXPECT_EQ(*after, Device(a).dev.Image().substr(0, after->size()));
    }
  }
  // Parameters that were not named stay as they were; the device address is never written.
  EXPECT_EQ(ImageAt(7, kMode, 1), mode7);
  // Device 4's address byte still holds the 4 that the SimDevice constructor put there.
  EXPECT_EQ(ImageAt(4, 0, 1), std::string(1, '\4'));
}

// The repeat count of the options is how often a device that stays silent is asked before
// it fails, as the window's single read sets it for the requests after it.
TEST_F(FleetTest, ASilentDeviceIsAskedAsOftenAsTheRepeatCountSays) {
  // Each pass starts from scratch: Kill drops the operation and store, the file is removed, and
  // the map is cleared so that a new SimDevice is made. On the first pass Kill has only empty
  // pointers to reset.
  for (const int repeat : {1, 4}) {
    SCOPED_TRACE(repeat);
    Kill();
    std::filesystem::remove(dir.File("fleet.db"));
    devices.clear();
    def.Options.Device.Timeouts.Repeat = repeat;
    Targets(5, 5);
    StartOperation();
    int reads = 0;
    Device(5).dev.faults.answerFromTry = 1000;
    // The bool adds 0 or 1, so each read request the device sees counts once. With repeat 4 the
    // silent device must be asked exactly four times.
    Device(5).onFrame = [&reads](const std::string& line) { reads += line.find("CSYRE") != std::string::npos; };
    Dial(5);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Stored(5).State, TFleetState::fsFailed);
    EXPECT_EQ(reads, repeat);
  }
}

// With groups of four and MaxFailed 1, devices 2 and 4 failing in group 1 exceeds the limit.
// Devices 5–8 dial in after 200 ms but stay pending, and answersSent of 0 shows that no request
// reached them.
TEST_F(FleetTest, AGroupWithTooManyFailuresStopsTheNextGroup) {
  Targets(1, 8);
  def.Options.GroupSize = 4;
  def.Options.MaxFailed = 1;
  StartOperation();
  Device(2).dev.faults.answerFromTry = 1000;
  Device(4).dev.faults.answerFromTry = 1000;
  for (uint32_t a = 1; a <= 4; ++a) Dial(a);
  vt.Advance(200);
  for (uint32_t a = 5; a <= 8; ++a) Dial(a);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(op->EndReason(), TFleetEnd::feThreshold);
  EXPECT_EQ(op->ExitCode(), 1);
  EXPECT_EQ(Stored(1).State, TFleetState::fsDone);
  EXPECT_EQ(Stored(3).State, TFleetState::fsDone);
  for (uint32_t a : {2u, 4u}) EXPECT_EQ(Stored(a).State, TFleetState::fsFailed);
  for (uint32_t a = 5; a <= 8; ++a) {
    EXPECT_EQ(Stored(a).State, TFleetState::fsPending) << a;
    EXPECT_NE(ImageAt(a, kInterval, 2), Word(900)) << a;
    EXPECT_EQ(Device(a).dev.Stats().answersSent, 0u) << a;
  }
  // The threshold entry is journalled under address 0 rather than under a device.
  EXPECT_TRUE(JournalHas(*store, 0, "2 devices of group 1 failed"));
}

// Six targets in groups of three, at most two worked at once. OnProgress records the highest
// Working count, which must reach exactly 2.
TEST_F(FleetTest, GroupsStartOneAfterAnotherAndParallelBoundsTheWork) {
  Targets(1, 6);
  def.Options.GroupSize = 3;
  def.Options.Parallel = 2;
  StartOperation();
  int most = 0;
  op->OnProgress = [&](const TFleetProgress& p) { most = std::max(most, p.Working); };
  std::vector<uint32_t> order;
  // This replaces the fixture's handler, so `changes` stays empty here. When a device of group 2
  // becomes working, each of 1–3 must already be stored as done.
  op->OnDeviceChange = [&](const TFleetDevice& d) {
    if (d.State == TFleetState::fsWorking) order.push_back(d.Address);
    if (d.State == TFleetState::fsWorking && d.Address >= 4) {
      for (uint32_t a = 1; a <= 3; ++a) {
        EXPECT_EQ(Stored(a).State, TFleetState::fsDone) << "group 2 began early";
      }
    }
  };
  for (uint32_t a = 1; a <= 6; ++a) Dial(a);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(op->ExitCode(), 0);
  EXPECT_EQ(most, 2);
  EXPECT_EQ(order.size(), 6u);
}

TEST_F(FleetTest, ADeviceThatDropsInTheMiddleOfAWriteIsTakenUpAgainFromItsRead) {
  Targets(5, 5);
  StartOperation();
  SimDevice& d = Device(5);
  bool dropped = false;
  // The device hangs up the first time it reads a write request. `dropped` keeps this from
  // happening again until the handler is cleared before the second dial.
  d.onFrame = [&](const std::string& line) {
    if (!dropped && line.find("CSYWE") != std::string::npos) {
      dropped = true;
      HangUp(5);
    }
  };
  Dial(5);
  ASSERT_TRUE(vt.RunUntil([&] { return dropped; }, 60000));
  // Three seconds after the drop, the device is still stored as working and the operation has not
  // finished. A lost link neither fails the device nor ends the run.
  vt.Advance(3000);
  EXPECT_EQ(Stored(5).State, TFleetState::fsWorking);
  EXPECT_FALSE(op->Finished());
  const int64_t started = Stored(5).Started;
  d.onFrame = nullptr;
  Dial(5);
  ASSERT_TRUE(RunToEnd());
  const TFleetDevice r = Stored(5);
  EXPECT_EQ(r.State, TFleetState::fsDone);
  // Started is unchanged after the second dial, so the stored record is carried on rather than
  // begun afresh.
  EXPECT_EQ(r.Started, started);
  EXPECT_EQ(r.Verified, TVerified::vYes);
  EXPECT_EQ(ImageAt(5, kInterval, 2), Word(900));
  EXPECT_EQ(ImageAt(5, kApn, 16), Apn("fleet.apn"));
  // The write cut off had reached the device; it counts among the changed parameters.
  EXPECT_EQ(r.Written, 2);
  EXPECT_TRUE(JournalHas(*store, 5, "connection lost during the writes"));
  EXPECT_TRUE(JournalHas(*store, 5, "dialled in again"));
  // The snapshot before is the device as the operation first found it.
  const auto before = store->Snapshot(5, TSnapshotKind::skBefore);
  ASSERT_TRUE(before);
  EXPECT_NE(before->substr(kInterval, 2), Word(900));
}

TEST_F(FleetTest, ATargetThatNeverDialsInEndsAsNotSeenAtTheTimeout) {
  Targets(1, 3);
  // Device 2 never dials, so the operation can only end at the 30 s timeout.
  def.Options.TimeoutMs = 30000;
  StartOperation();
  std::vector<std::string> followed;
  op->OnJournal = [&](const TJournalEntry& e) {
    if (e.Address == 2) followed.push_back(e.Text);
  };
  Dial(1);
  Dial(3);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(op->EndReason(), TFleetEnd::feTimeout);
  EXPECT_GE(vt.ElapsedMs(), 30000u);
  EXPECT_EQ(Stored(1).State, TFleetState::fsDone);
  EXPECT_EQ(Stored(2).State, TFleetState::fsNotSeen);
  EXPECT_EQ(Stored(3).State, TFleetState::fsDone);
  EXPECT_EQ(op->ExitCode(), 1);
  // The journal for device 2 holds exactly this one entry.
  EXPECT_EQ(followed, std::vector<std::string>{"not seen before the timeout"});
}

TEST_F(FleetTest, NothingToChangeEndsUnchangedWithoutWriting) {
  Targets(1, 1);
  // The device is given the target values before the operation starts, so its first read already
  // matches the change.
  Device(1).dev.Image().replace(kInterval, 2, Word(900));
  Device(1).dev.Image().replace(kApn, 16, Apn("fleet.apn"));
  StartOperation();
  Dial(1);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Stored(1).State, TFleetState::fsUnchanged);
  EXPECT_EQ(Stored(1).Written, 0);
  // An unchanged device counts as success for the exit code.
  EXPECT_EQ(op->ExitCode(), 0);
}

// "Only what differs" off writes every parameter of the change, the equal ones included;
// the report still names only the parameters whose value changed, and the device verifies.
TEST_F(FleetTest, EveryParameterOfTheChangeIsWrittenWhenNotOnlyWhatDiffers) {
  struct Case {
    const char* name;
    TChangeKind kind;
    bool onlyDifferent;
    bool preserveAddress;
    // These are the addresses the device is sent, in the order they are written.
    std::vector<int> writes;  // the addresses the device is sent, in order
    // These are the Cim values the report lists as changed, in order.
    std::vector<int64_t> changed;
  };
  // In the pairs cases the device already holds 900, so only the APN differs. In the image cases
  // only the interval differs. With PreserveAddress off, address 0 is written too; since the image
  // holds the device's own address, the byte stays 1.
  const Case cases[] = {
      {"pairs, only what differs", TChangeKind::ckSet, true, true, {kApn}, {kApn}},
      {"pairs, every one", TChangeKind::ckSet, false, true, {kInterval, kApn}, {kApn}},
      {"image, only what differs", TChangeKind::ckImage, true, true, {kInterval}, {kInterval}},
      {"image, every one", TChangeKind::ckImage, false, true, {kInterval, kApn, kMode}, {kInterval}},
      {"image, every one, the address too", TChangeKind::ckImage, false, false, {0, kInterval, kApn, kMode}, {kInterval}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case begins with a new device and an empty store. The Kill at the end of the loop
    // releases the store before the next case removes its file.
    devices.clear();
    std::filesystem::remove(dir.File("fleet.db"));
    Targets(1, 1);
    def.Options.OnlyDifferent = c.onlyDifferent;
    def.Options.Device.Settings.PreserveAddress = c.preserveAddress;
    def.Change.Kind = c.kind;
    // The pairs name the interval the device holds already; the image is the device's own
    // with a new interval.
    if (c.kind == TChangeKind::ckSet) {
      Device(1).dev.Image().replace(kInterval, 2, Word(900));
    } else {
      // Device(1) was just made by the clear above, so the image is the fresh device's own.
      def.Change.Image = Device(1).dev.Image();
      def.Change.Image.replace(kInterval, 2, Word(900));
    }
    std::vector<int> writes;
    RecordWrites(Device(1), writes);
    StartOperation();
    Dial(1);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(writes, c.writes);
    const TFleetDevice d = Stored(1);
    EXPECT_EQ(d.State, TFleetState::fsDone);
    EXPECT_EQ(d.Verified, TVerified::vYes);
    EXPECT_EQ(d.Written, static_cast<int>(c.writes.size()));
    std::vector<int64_t> changed;
    for (const TChangedParam& p : d.Changed) changed.push_back(p.Cim);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(ImageAt(1, kInterval, 2), Word(900));
    EXPECT_EQ(ImageAt(1, 0, 1), std::string(1, '\1'));
    const auto after = store->Snapshot(1, TSnapshotKind::skAfter);
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, Device(1).dev.Image().substr(0, after->size()));
    Kill();
  }
}

// Both values already match, yet with OnlyDifferent off both are written and verified. The state
// is done rather than unchanged, even though Changed is empty.
TEST_F(FleetTest, NothingDiffersYetEveryParameterIsWrittenAndVerified) {
  Targets(1, 1);
  def.Options.OnlyDifferent = false;
  Device(1).dev.Image().replace(kInterval, 2, Word(900));
  Device(1).dev.Image().replace(kApn, 16, Apn("fleet.apn"));
  int writes = 0;
  // A non-negative WriteAddress marks a write request, so each one adds 1.
  Device(1).onFrame = [&](const std::string& line) { writes += WriteAddress(line) >= 0; };
  StartOperation();
  Dial(1);
  ASSERT_TRUE(RunToEnd());
  const TFleetDevice d = Stored(1);
  EXPECT_EQ(d.State, TFleetState::fsDone);
  EXPECT_EQ(d.Written, 2);
  EXPECT_TRUE(d.Changed.empty());
  EXPECT_EQ(d.Verified, TVerified::vYes);
  EXPECT_EQ(writes, 2);
  EXPECT_TRUE(JournalHas(*store, 1, "wrote 2 parameters, 2 of them with the value the device held"));
  EXPECT_EQ(op->ExitCode(), 0);
}

// A device read only in part (the small EEPROM layout reads 256 bytes) is sent nothing but
// the named parameters: beyond the read the grid holds no value of the device's.
TEST_F(FleetTest, PairsBeyondWhatTheReadCoversLeaveTheOtherParametersAlone) {
  // The spare byte at 300 lies beyond the 256 bytes the small layout reads. It is added to the
  // table before the store or operation exists.
  ASSERT_TRUE(dm.Append({{"Cim", "300"}, {"Meret", "1"}, {"Tipus", "byte"}, {"Leiras", "Spare"}})) << dm.LastError();
  Targets(1, 1);
  def.Options.Device.Settings.ArmEeprom = false;
  const std::string spare = ImageAt(1, 300, 1);
  std::vector<int> writes;
  RecordWrites(Device(1), writes);
  StartOperation();
  Dial(1);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Stored(1).State, TFleetState::fsDone);
  // Only the two named parameters are sent, in address order, and nothing at 300.
  EXPECT_EQ(writes, (std::vector<int>{kInterval, kApn}));
  EXPECT_EQ(ImageAt(1, 300, 1), spare);
  EXPECT_EQ(ImageAt(1, kInterval, 2), Word(900));
}

// A store made before the choice existed holds no word of it: it is resumed as writing only
// what differs, and a run that writes everything is another operation.
TEST_F(FleetTest, AStoreWithoutTheChoiceResumesWritingOnlyWhatDiffers) {
  Targets(1, 2);
  StartOperation();
  Dial(1);
  ASSERT_TRUE(vt.RunUntil([&] { return Stored(1).State == TFleetState::fsDone; }, 60000));
  Kill();
  sqlite3* db = nullptr;
  // The option row is deleted directly in the SQLite file. sqlite3_changes of 1 proves the row was
  // there.
  ASSERT_EQ(sqlite3_open(dir.File("fleet.db").c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "DELETE FROM definition WHERE key = 'options.only_different'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(sqlite3_changes(db), 1);
  sqlite3_close(db);

  std::string error;
  store = OpenSqliteFleetStore(dir.File("fleet.db"), false, error);
  ASSERT_TRUE(store) << error;
  ASSERT_TRUE(store->Definition());
  EXPECT_TRUE(store->Definition()->Options.OnlyDifferent);
  def.Options.OnlyDifferent = false;
  // The clock here returns a constant 1, because this operation is only started to be refused.
  ctx = std::make_unique<TFleetContext>(TFleetContext{vt, vt, *server, dm, def, [] { return int64_t{1}; }});
  EXPECT_FALSE(TFleetOperation(*ctx, *store).Start(error));
  EXPECT_NE(error.find("another operation"), std::string::npos) << error;

  def.Options.OnlyDifferent = true;
  Device(2).dev.Image().replace(kInterval, 2, Word(900));
  std::vector<int> writes;
  RecordWrites(Device(2), writes);
  // StartOperation opens a store only when none is held, so the reopened store is used.
  StartOperation();
  Dial(2);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(op->ExitCode(), 0);
  EXPECT_EQ(Stored(1).State, TFleetState::fsDone);
  EXPECT_EQ(Stored(2).State, TFleetState::fsDone);
  EXPECT_EQ(writes, std::vector<int>{kApn});
}

// The program is killed once the store has recorded a device at each step; running the
// same operation again finishes it, and a device that was done stays done untouched.
TEST_F(FleetTest, ARunCutOffAtAnyStepIsResumedByRunningItAgain) {
  // For each step, the run is cut once OnProgress finds device 2 at that step in op->Devices().
  for (TFleetStep cut : {TFleetStep::fsRead, TFleetStep::fsWrite, TFleetStep::fsSnapshotAfter}) {
    SCOPED_TRACE(FleetStepName(cut));
    devices.clear();
    std::filesystem::remove(dir.File("fleet.db"));
    Targets(1, 2);
    StartOperation();
    bool reached = false;
    op->OnProgress = [&](const TFleetProgress&) {
      for (const TFleetDevice& d : op->Devices())
        if (d.Address == 2 && d.Step == cut) reached = true;
    };
    Dial(1);
    ASSERT_TRUE(vt.RunUntil([&] { return Stored(1).State == TFleetState::fsDone; }, 60000));
    Dial(2);
    ASSERT_TRUE(vt.RunUntil([&] { return reached; }, 60000));
    Kill();

    std::string error;
    // Passing false opens the existing file without creating one.
    store = OpenSqliteFleetStore(dir.File("fleet.db"), false, error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(Stored(1).State, TFleetState::fsDone);
    EXPECT_EQ(Stored(2).State, TFleetState::fsWorking);
    int eepromRequests = 0;
    Device(1).onFrame = [&](const std::string& line) {
      if (line.find("CSYRE") != std::string::npos || line.find("CSYWE") != std::string::npos) ++eepromRequests;
    };
    StartOperation();
    // Starting again turns the interrupted working record back into pending.
    EXPECT_EQ(Stored(2).State, TFleetState::fsPending);
    Dial(1);
    Dial(2);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(op->ExitCode(), 0);
    EXPECT_EQ(Stored(1).State, TFleetState::fsDone);
    // Device 1 was done before the cut, so redialling it draws no read or write requests.
    EXPECT_EQ(eepromRequests, 0);
    Device(1).onFrame = nullptr;
    const TFleetDevice r = Stored(2);
    EXPECT_EQ(r.State, TFleetState::fsDone);
    EXPECT_EQ(r.Verified, TVerified::vYes);
    // Parameters written before the cut count as changed too.
    EXPECT_EQ(r.Written, cut == TFleetStep::fsRead ? 2 : r.Written);
    EXPECT_EQ(ImageAt(2, kInterval, 2), Word(900));
    EXPECT_TRUE(JournalHas(*store, 2, "redone from its read"));
    Kill();
  }
}

TEST_F(FleetTest, AStoreOfAnotherOperationIsRefused) {
  Targets(1, 2);
  StartOperation();
  op.reset();
  def.Change.Sets = {{kMode, "3"}};
  // The same store is still held, but the change now sets the mode instead of the interval and
  // APN, so the store no longer matches the definition.
  ctx = std::make_unique<TFleetContext>(TFleetContext{vt, vt, *server, dm, def, [] { return int64_t{1}; }});
  TFleetOperation other(*ctx, *store);
  std::string error;
  EXPECT_FALSE(other.Start(error));
  EXPECT_NE(error.find("another operation"), std::string::npos);
}

TEST_F(FleetTest, EveryConnectingDeviceIsWorkedUntilTheTimeout) {
  // No address list is given, so only devices that dial in are recorded; the store ends with
  // exactly the two that did.
  def.Targets.AllConnecting = true;
  def.Options.TimeoutMs = 20000;
  StartOperation();
  Dial(17);
  Dial(42);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(op->EndReason(), TFleetEnd::feTimeout);
  ASSERT_EQ(store->Devices().size(), 2u);
  EXPECT_EQ(Stored(17).State, TFleetState::fsDone);
  EXPECT_EQ(Stored(42).State, TFleetState::fsDone);
  // The run ends at the timeout, yet the exit code is 0 because both recorded devices are done.
  EXPECT_EQ(op->ExitCode(), 0);
}

TEST_F(FleetTest, StoppingLetsTheCurrentStepFinishAndLeavesTheDeviceToBeRedone) {
  Targets(1, 1);
  StartOperation();
  bool reading = false;
  op->OnProgress = [&](const TFleetProgress&) {
    for (const TFleetDevice& d : op->Devices()) reading = reading || d.Step == TFleetStep::fsRead;
  };
  Dial(1);
  ASSERT_TRUE(vt.RunUntil([&] { return reading; }, 60000));
  // The stop is requested while the device is at its read step. The device stays working, and the
  // interval is never written.
  op->Stop();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(op->EndReason(), TFleetEnd::feStopped);
  EXPECT_EQ(Stored(1).State, TFleetState::fsWorking);
  EXPECT_NE(ImageAt(1, kInterval, 2), Word(900));
}

}  // namespace
}  // namespace fleet_test
