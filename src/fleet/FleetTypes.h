#pragma once
// What a fleet operation is made of and what it records per device: the targets, the
// change, the options, and each device's state, snapshots and journal.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "deviceops/DeviceOpOptions.h"

// Where one device stands. Done, unchanged and failed are final; a device that is working
// when the program stops is redone from its read by the next run of the same operation.
enum class TFleetState { fsPending, fsWorking, fsDone, fsUnchanged, fsFailed, fsNotSeen };

// The state as the command line and the store spell it.
const char* FleetStateName(TFleetState state);
std::optional<TFleetState> FleetStateOf(const std::string& name);
bool IsFinal(TFleetState state);

// The step a working device is at.
enum class TFleetStep { fsConnect, fsRead, fsWrite, fsSnapshotAfter, fsEnd };
const char* FleetStepName(TFleetStep step);

// What the devices are to hold afterwards.
enum class TChangeKind { ckValues, ckImage, ckSet };

// One `Cim=value` pair: the parameter at address Cim takes the value, written as a value
// file holds it for the parameter's type (UTF-8 here).
struct TSetValue {
  int64_t Cim = 0;
  std::string Text;
  bool operator==(const TSetValue&) const = default;
};

struct TFleetChange {
  TChangeKind Kind = TChangeKind::ckValues;
  std::string ValuesPath;   // ckValues: the value file, read for each device as loading reads it
  std::string Image;        // ckImage: the raw dump's bytes
  std::vector<TSetValue> Sets;  // ckSet
  bool operator==(const TFleetChange&) const = default;
};

// The targets: device addresses, or every device that connects.
struct TFleetTargets {
  bool AllConnecting = false;
  std::vector<uint32_t> Addresses;  // ascending, no repeats
  bool operator==(const TFleetTargets&) const = default;
};

// Options fixed when the operation starts.
struct TFleetOptions {
  // What every device's operations start with, as the window's do (ADDRESS_NOT_EDITABLE of
  // its settings too, for the values a change sets).
  TDeviceOpOptions Device;
  // Only the parameters that differ from what the device holds are written; off, every
  // parameter of the change is written, the equal ones included.
  bool OnlyDifferent = true;
  int GroupSize = 0;          // devices per group; 0: one group of every target
  int MaxFailed = -1;         // more failures than this in a group stop the next; -1: never
  int Parallel = 0;           // devices worked at once; 0: no limit
  int64_t TimeoutMs = 0;      // from the start; 0: none
  bool operator==(const TFleetOptions& o) const;
};

// A parameter whose value a write changed on one device, both sides in readable form (code
// page 1250).
struct TChangedParam {
  int64_t Cim = 0;
  int64_t Meret = 0;
  std::string Leiras;
  std::string Before;
  std::string After;
};

enum class TVerified { vNotAsked, vYes, vNo };

// One device's record. Times are milliseconds since 1970 (UTC), 0 for none.
struct TFleetDevice {
  uint32_t Address = 0;
  TFleetState State = TFleetState::fsPending;
  TFleetStep Step = TFleetStep::fsConnect;
  std::string RemoteHost;
  int RemotePort = 0;
  int64_t Started = 0;
  int64_t Ended = 0;
  int Written = 0;  // parameters written, whether or not their value changed
  TVerified Verified = TVerified::vNotAsked;
  int ErrorCode = 0;     // the engine's code of the failure, 0 when none
  std::string Message;   // the message the window would have shown (code page 1250)
  std::vector<TChangedParam> Changed;
};

// One journal line.
struct TJournalEntry {
  int64_t At = 0;
  uint32_t Address = 0;  // 0: the operation itself
  std::string Text;      // UTF-8
};

// ISO 8601 in UTC ("2026-01-01T12:00:00.000Z"); empty for 0.
std::string IsoUtc(int64_t msSince1970);
