#pragma once
// Where a fleet operation keeps what it did, so that nothing recorded is lost when the
// program is killed and the same operation can be run again to resume it. Every call is
// one transaction: once it has returned true, what it wrote survives a crash.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fleet/FleetTypes.h"

// The operation as it was started: compared at every later run, so that a store is never
// resumed with another change or other targets.
struct TFleetDefinition {
  TFleetTargets Targets;
  TFleetChange Change;
  TFleetOptions Options;
  std::string Database;  // the parameter database's path
  bool operator==(const TFleetDefinition&) const = default;
};

enum class TSnapshotKind { skBefore, skAfter };

class TFleetStore {
 public:
  virtual ~TFleetStore() = default;

  // The definition stored by the first run; none in a new store.
  virtual std::optional<TFleetDefinition> Definition() = 0;
  // Stores the definition and a record for each listed target not yet recorded (pending).
  virtual bool Begin(const TFleetDefinition& definition) = 0;
  // Every device's record in address order (without snapshots).
  virtual std::vector<TFleetDevice> Devices() = 0;
  // One device's record, its changed parameters included, replacing the stored one.
  virtual bool SaveDevice(const TFleetDevice& device) = 0;
  // A device's record together with a snapshot, in one transaction.
  virtual bool SaveDeviceWithSnapshot(const TFleetDevice& device, TSnapshotKind kind, const std::string& bytes) = 0;
  virtual std::optional<std::string> Snapshot(uint32_t address, TSnapshotKind kind) = 0;
  virtual bool Journal(const TJournalEntry& entry) = 0;
  virtual std::vector<TJournalEntry> JournalEntries() = 0;
  // Why the last call failed (UTF-8).
  virtual std::string LastError() const = 0;
};

// The default store: one SQLite file per operation, in WAL mode with synchronous FULL, so
// that a committed transaction is on disk when the call returns. `create` makes a missing
// file; otherwise a missing file is an error.
std::unique_ptr<TFleetStore> OpenSqliteFleetStore(const std::string& path, bool create, std::string& error);
