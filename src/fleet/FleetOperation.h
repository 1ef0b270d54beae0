#pragma once
// A fleet operation in server mode: devices dial in on their own schedule, each target is
// given its own engine as soon as the server has told who it is, and its work runs on it.
// Groups of devices start one after another; too many failures in a group stop the next;
// at most so many devices are worked at once; a timeout ends what never came. Everything
// is recorded in the store as it happens, so that a run cut off at any point can be run
// again: final devices stay as they are, the others are redone from their read.

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "fleet/FleetStore.h"
#include "fleet/FleetWork.h"

class Timer;

// How many devices stand where.
struct TFleetProgress {
  int Targets = 0;  // known targets (with --all-connecting: the devices seen so far)
  int Pending = 0, Working = 0, Done = 0, Unchanged = 0, Failed = 0, NotSeen = 0;
};

// Why the run ended (or is ending).
enum class TFleetEnd { feNone, feAllFinal, feTimeout, feThreshold, feStopped, feStoreFailed };

class TFleetOperation {
 public:
  // The context's definition is the operation's; the store holds it, or is new.
  TFleetOperation(TFleetContext& context, TFleetStore& store);
  ~TFleetOperation();
  TFleetOperation(const TFleetOperation&) = delete;
  TFleetOperation& operator=(const TFleetOperation&) = delete;

  // Records the definition (or checks that the store's is the same one), takes over the
  // server's unknown-device event and starts the timeout. False with the reason (UTF-8).
  bool Start(std::string& error);
  // SIGINT: the devices in progress finish their current step, nothing new starts.
  void Stop();
  bool Finished() const { return finished_; }
  TFleetEnd EndReason() const { return end_; }
  // Why the store failed, when it did (UTF-8).
  const std::string& StoreError() const { return storeError_; }
  // 0 when every target ended done or unchanged, 1 otherwise.
  int ExitCode() const;

  TFleetProgress Progress() const;
  // Every known device's record, in address order.
  std::vector<TFleetDevice> Devices() const;

  // A device's record changed state (or step).
  std::function<void(const TFleetDevice&)> OnDeviceChange;
  std::function<void(const TFleetProgress&)> OnProgress;
  // A journal line as it is recorded (a window's log can follow it).
  std::function<void(const TJournalEntry&)> OnJournal;
  // The run has ended.
  std::function<void()> OnFinished;

 private:
  void DeviceAppeared(uint32_t address);
  void Connected(TFleetWork& work);
  void Record(TFleetWork& work, const std::string* snapshot, TSnapshotKind kind);
  void Ended(TFleetWork& work);
  void Schedule();
  bool GroupMayStart(size_t group);
  int WorkingCount() const;
  void TimedOut();
  void CheckFinished();
  void Journal(uint32_t address, const std::string& text);
  void StoreFailed();

  TFleetContext& ctx_;
  TFleetStore& store_;
  std::map<uint32_t, TFleetDevice> records_;
  std::map<uint32_t, std::unique_ptr<TFleetWork>> works_;
  // Devices in the order they were bound in this run; the position makes the group.
  std::vector<uint32_t> order_;
  std::map<uint32_t, size_t> groupOf_;
  std::set<uint32_t> started_;
  // Devices whose first snapshot before is stored.
  std::set<uint32_t> beforeKept_;
  std::vector<uint32_t> toRelease_;
  std::unique_ptr<Timer> timeout_;
  std::unique_ptr<Timer> sweep_;
  std::string storeError_;
  bool hooked_ = false;
  bool stopping_ = false;
  bool finished_ = false;
  TFleetEnd end_ = TFleetEnd::feNone;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
