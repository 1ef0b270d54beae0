/*
 * Runs one fleet operation while the server takes in devices. The server's unknown-device event
 * gives each target a TFleetWork (DeviceAppeared). The work reports back its binding, record
 * changes, journal lines and end through callbacks. Schedule then starts bound devices in binding
 * order, limited by group and by parallelism. Each state change is saved to the store before it is
 * announced, and a store failure ends the run. Start must run first. CheckFinished closes the run
 * only once no work is busy. Ended works are deactivated later from a zero-interval timer, not
 * inside their own callbacks.
 */
#include "fleet/FleetOperation.h"

#include <algorithm>
#include <utility>

#include "platform/Timer.h"
#include "server/ZEBTCPServer.h"

namespace {

// What a later run must share with the first: the devices, the change and how they are
// written. Groups, the threshold, parallelism and the timeout belong to each run.
bool SameOperation(const TFleetDefinition& a, const TFleetDefinition& b) {
  // Copies with the per-run options zeroed, so two definitions differing only in, say, Parallel 4
  // and 8 count as the same operation.
  TFleetOptions x = a.Options, y = b.Options;
  for (TFleetOptions* o : {&x, &y}) {
    o->GroupSize = 0;
    o->MaxFailed = -1;
    o->Parallel = 0;
    o->TimeoutMs = 0;
  }
  return a.Targets == b.Targets && a.Change == b.Change && a.Database == b.Database && x == y;
}

// feNone gives empty text. CheckFinished journals only after an end reason has been set.
const char* EndText(TFleetEnd end) {
  switch (end) {
    case TFleetEnd::feAllFinal:
      return "every target has ended";
    case TFleetEnd::feTimeout:
      return "the timeout has passed";
    case TFleetEnd::feThreshold:
      return "too many devices of a group failed";
    case TFleetEnd::feStopped:
      return "stopped";
    case TFleetEnd::feStoreFailed:
      return "the store could not be written";
    case TFleetEnd::feNone:
      break;
  }
  return "";
}

}  // namespace

// The sweep is single-shot with interval 0. It fires after the callback that queued a release has
// returned.
TFleetOperation::TFleetOperation(TFleetContext& context, TFleetStore& store)
    : ctx_(context), store_(store), timeout_(context.timers.CreateTimer()), sweep_(context.timers.CreateTimer()) {
  timeout_->SetSingleShot(true);
  timeout_->OnTimeout = [this] { TimedOut(); };
  sweep_->SetSingleShot(true);
  sweep_->SetInterval(0);
  sweep_->OnTimeout = [this] {
    // An ended device's engine lets go of it outside the engine's own callbacks.
    for (uint32_t a : std::exchange(toRelease_, {}))
      if (auto it = works_.find(a); it != works_.end() && !it->second->Busy()) it->second->Deactivate();
  };
}

// Clears the server's handler only while this object set it, so the server does not call into a
// destroyed operation. The works are destroyed here, before the members.
TFleetOperation::~TFleetOperation() {
  if (ctx_.server.OnUnregdConnect && hooked_) ctx_.server.OnUnregdConnect = nullptr;
  timeout_->Stop();
  sweep_->Stop();
  works_.clear();
}

// A read error is fatal only when no stored definition came back. A stored definition must match
// this one. Every stored device is then loaded into records_, the server event is taken over, and
// the timeout is started. CheckFinished may end the run at once, when every stored device is
// already final and new devices are not accepted.
bool TFleetOperation::Start(std::string& error) {
  const TFleetDefinition& def = ctx_.definition;
  const std::optional<TFleetDefinition> stored = store_.Definition();
  if (!store_.LastError().empty() && !stored) {
    error = "the store could not be read: " + store_.LastError();
    return false;
  }
  if (stored && !SameOperation(*stored, def)) {
    error = "the store holds another operation (other targets, change, database or write options)";
    return false;
  }
  if (!store_.Begin(def)) {
    error = "the store could not be written: " + store_.LastError();
    return false;
  }
  for (TFleetDevice& d : store_.Devices()) {
    const uint32_t a = d.Address;
    // A device that was in the middle, or was not seen, is worked again from its read.
    if (!IsFinal(d.State) && (d.State != TFleetState::fsPending || d.Step != TFleetStep::fsConnect)) {
      const bool wasWorking = d.State == TFleetState::fsWorking;
      d.State = TFleetState::fsPending;
      d.Step = TFleetStep::fsConnect;
      d.Ended = 0;
      if (!store_.SaveDevice(d)) {
        error = "the store could not be written: " + store_.LastError();
        return false;
      }
      if (wasWorking) Journal(a, "was in the middle when the last run ended; redone from its read");
    }
    records_[a] = std::move(d);
  }
  Journal(0, stored ? "operation resumed" : "operation started");
  // The weak pointer expires with `alive_`, so a copy of the handler still held by the server does
  // nothing after this object is gone.
  ctx_.server.OnUnregdConnect = [this, alive = std::weak_ptr<bool>(alive_)](TZEBTCPServer&, int32_t address,
                                                                             TClientData&) {
    if (!alive.expired()) DeviceAppeared(static_cast<uint32_t>(address));
  };
  hooked_ = true;
  if (def.Options.TimeoutMs > 0) {
    // The timer takes a 32-bit interval, so longer timeouts are clamped; 5,000,000,000 ms becomes
    // 4,294,967,295 ms.
    timeout_->SetInterval(static_cast<uint32_t>(std::min<int64_t>(def.Options.TimeoutMs, UINT32_MAX)));
    timeout_->Start();
  }
  CheckFinished();
  return true;
}

void TFleetOperation::DeviceAppeared(uint32_t address) {
  // Once the run has an end reason, or is stopping, no new device gets an engine.
  if (finished_ || stopping_ || end_ != TFleetEnd::feNone) return;
  auto rec = records_.find(address);
  if (rec == records_.end()) {
    // An unknown address is taken only with all-connecting targets. Its pending record is saved
    // before anything else.
    if (!ctx_.definition.Targets.AllConnecting) return;
    TFleetDevice d;
    d.Address = address;
    if (!store_.SaveDevice(d)) return StoreFailed();
    rec = records_.emplace(address, d).first;
  }
  // A final device, or one that already has a work, is not given a second engine.
  if (IsFinal(rec->second.State) || works_.count(address)) return;
  auto work = std::make_unique<TFleetWork>(ctx_, rec->second);
  TFleetWork& w = *work;
  w.OnConnected = [this](TFleetWork& x) { Connected(x); };
  w.OnRecord = [this](TFleetWork& x, const std::string* s, TSnapshotKind k) { Record(x, s, k); };
  w.OnJournal = [this](TFleetWork& x, const std::string& text) { Journal(x.Record().Address, text); };
  w.OnEnded = [this](TFleetWork& x) { Ended(x); };
  // The work moves into the map only as its pointer, so the reference `w` stays valid for
  // Activate.
  works_[address] = std::move(work);
  // Registering the engine lets the server bind the device's connection to it.
  w.Activate();
}

void TFleetOperation::Connected(TFleetWork& work) {
  const uint32_t a = work.Record().Address;
  const TFleetDevice& r = work.Record();
  const std::string from = r.RemoteHost + ":" + std::to_string(r.RemotePort);
  // A device already in a group has dialled in again after a lost connection. It keeps its group
  // and place, and nothing is scheduled.
  if (groupOf_.count(a)) {
    Journal(a, "dialled in again from " + from);
    return;
  }
  const int size = ctx_.definition.Options.GroupSize;
  // The group is the device's binding position divided by GroupSize, and GroupSize 0 puts every
  // device in group 0. With size 10, the 23rd device bound (position 22) is group 2, journaled as
  // group 3.
  groupOf_[a] = size > 0 ? order_.size() / static_cast<size_t>(size) : 0;
  order_.push_back(a);
  Journal(a, "dialled in from " + from + ", group " + std::to_string(groupOf_[a] + 1));
  records_[a] = work.Record();
  if (!store_.SaveDevice(records_[a])) return StoreFailed();
  Schedule();
}

// The record is copied before it is replaced, so a state change can be detected.
void TFleetOperation::Record(TFleetWork& work, const std::string* snapshot, TSnapshotKind kind) {
  const TFleetDevice& r = work.Record();
  const TFleetDevice previous = records_[r.Address];
  records_[r.Address] = r;
  bool ok;
  // When the store already holds a before snapshot (from an earlier run), it is marked as kept.
  // That way the first reading ever taken is never overwritten.
  if (snapshot && kind == TSnapshotKind::skBefore && !beforeKept_.count(r.Address) &&
      store_.Snapshot(r.Address, kind).has_value())
    beforeKept_.insert(r.Address);
  // The first snapshot before is the device as the operation found it; a start after a
  // lost connection reads a device that may already hold part of the change.
  if (snapshot && !(kind == TSnapshotKind::skBefore && beforeKept_.count(r.Address))) {
    ok = store_.SaveDeviceWithSnapshot(r, kind, *snapshot);
    if (kind == TSnapshotKind::skBefore) beforeKept_.insert(r.Address);
  } else {
    ok = store_.SaveDevice(r);
  }
  if (!ok) return StoreFailed();
  // Fires only when State differs, not for a change of step alone.
  if (previous.State != r.State && OnDeviceChange) OnDeviceChange(r);
  if (OnProgress) OnProgress(Progress());
}

void TFleetOperation::Ended(TFleetWork& work) {
  const TFleetDevice& r = work.Record();
  // A final work is released from the sweep timer, because it cannot be deactivated inside its own
  // callback.
  if (IsFinal(r.State)) {
    toRelease_.push_back(r.Address);
    sweep_->Start();
    const int maxFailed = ctx_.definition.Options.MaxFailed;
    // MaxFailed below 0 turns the threshold off. Failures are counted only among bound devices of
    // the same group, using their stored state. With MaxFailed 2, the third failure in a group
    // sets feThreshold. Devices already running carry on, and Schedule starts none after that.
    if (r.State == TFleetState::fsFailed && maxFailed >= 0 && end_ == TFleetEnd::feNone) {
      const size_t g = groupOf_[r.Address];
      int failed = 0;
      for (const auto& [a, group] : groupOf_)
        if (group == g && records_[a].State == TFleetState::fsFailed) ++failed;
      if (failed > maxFailed) {
        end_ = TFleetEnd::feThreshold;
        Journal(0, std::to_string(failed) + " devices of group " + std::to_string(g + 1) +
                       " failed; no further device is started");
      }
    }
  }
  Schedule();
  CheckFinished();
}

// Counts works that are busy now. An ended work that is waiting for the sweep does not count
// against Parallel.
int TFleetOperation::WorkingCount() const {
  int n = 0;
  for (const auto& [a, w] : works_)
    if (w->Busy()) ++n;
  return n;
}

// A group may start only when every bound device of a lower group is final. A lower group that is
// still running holds back every later group.
bool TFleetOperation::GroupMayStart(size_t group) {
  for (const auto& [a, g] : groupOf_)
    if (g < group && !IsFinal(records_[a].State)) return false;
  return true;
}

// Walks devices in binding order, and each starts at most once per run (started_). The loop stops
// at the first device that may not start, so no later device overtakes a waiting one.
void TFleetOperation::Schedule() {
  if (finished_ || stopping_ || end_ != TFleetEnd::feNone) return;
  const int parallel = ctx_.definition.Options.Parallel;
  for (uint32_t a : order_) {
    if (started_.count(a)) continue;
    if (!GroupMayStart(groupOf_[a])) break;
    if (parallel > 0 && WorkingCount() >= parallel) break;
    started_.insert(a);
    works_[a]->Start();
    // Stops when starting a device ended the run meanwhile.
    if (finished_ || end_ != TFleetEnd::feNone) break;
  }
}

void TFleetOperation::Stop() {
  if (finished_) return;
  // `stopping_` keeps DeviceAppeared and Schedule from starting anything. An end reason already
  // set is kept.
  stopping_ = true;
  if (end_ == TFleetEnd::feNone) end_ = TFleetEnd::feStopped;
  for (auto& [a, w] : works_) w->StopAfterStep();
  CheckFinished();
}

// Devices never bound in this run and not yet final become not seen. Then every work is told to
// fail on a lost connection. `end_` being set keeps Schedule from starting more.
void TFleetOperation::TimedOut() {
  if (finished_) return;
  if (end_ == TFleetEnd::feNone) end_ = TFleetEnd::feTimeout;
  const int64_t now = ctx_.nowUtcMs();
  for (auto& [a, r] : records_) {
    if (IsFinal(r.State) || groupOf_.count(a)) continue;
    r.State = TFleetState::fsNotSeen;
    r.Step = TFleetStep::fsConnect;
    r.Ended = now;
    // A store failure stops the marking partway. The remaining devices stay as they were.
    if (!store_.SaveDevice(r)) return StoreFailed();
    Journal(a, "not seen before the timeout");
    if (OnDeviceChange) OnDeviceChange(r);
  }
  for (auto& [a, w] : works_)
    w->FailLostConnection("the connection was lost and the device did not dial in again before the timeout");
  if (OnProgress) OnProgress(Progress());
  CheckFinished();
}

void TFleetOperation::StoreFailed() {
  // Overrides any earlier end reason. Journal stops writing after this, so no further store
  // failure can call back here.
  end_ = TFleetEnd::feStoreFailed;
  storeError_ = store_.LastError();
  for (auto& [a, w] : works_) w->StopAfterStep();
  CheckFinished();
}

// Without an end reason, all-connecting runs never end on their own, and only a timeout, Stop, the
// threshold or a store failure ends them. Otherwise the run ends once every record is final.
// Either way, finishing waits until no work is busy, and Ended calls here again when one stops.
void TFleetOperation::CheckFinished() {
  if (finished_) return;
  const bool busy = std::any_of(works_.begin(), works_.end(), [](const auto& w) { return w.second->Busy(); });
  if (end_ == TFleetEnd::feNone) {
    if (ctx_.definition.Targets.AllConnecting) return;
    if (!std::all_of(records_.begin(), records_.end(), [](const auto& r) { return IsFinal(r.second.State); }))
      return;
    end_ = TFleetEnd::feAllFinal;
  }
  if (busy) return;
  finished_ = true;
  timeout_->Stop();
  if (hooked_) ctx_.server.OnUnregdConnect = nullptr;
  hooked_ = false;
  Journal(0, std::string("operation ended: ") + EndText(end_));
  if (OnFinished) OnFinished();
}

void TFleetOperation::Journal(uint32_t address, const std::string& text) {
  // Address 0 marks an operation-wide line. After a store failure nothing is written, and
  // OnJournal is not called either.
  if (end_ == TFleetEnd::feStoreFailed) return;
  const TJournalEntry entry{ctx_.nowUtcMs(), address, text};
  if (!store_.Journal(entry)) return StoreFailed();
  if (OnJournal) OnJournal(entry);
}

// No records at all give 0, unless the store failed.
int TFleetOperation::ExitCode() const {
  const bool ok = std::all_of(records_.begin(), records_.end(), [](const auto& r) {
    return r.second.State == TFleetState::fsDone || r.second.State == TFleetState::fsUnchanged;
  });
  return ok && end_ != TFleetEnd::feStoreFailed ? 0 : 1;
}

TFleetProgress TFleetOperation::Progress() const {
  TFleetProgress p;
  p.Targets = static_cast<int>(records_.size());
  for (const auto& [a, r] : records_) {
    switch (r.State) {
      case TFleetState::fsPending:
        ++p.Pending;
        break;
      case TFleetState::fsWorking:
        ++p.Working;
        break;
      case TFleetState::fsDone:
        ++p.Done;
        break;
      case TFleetState::fsUnchanged:
        ++p.Unchanged;
        break;
      case TFleetState::fsFailed:
        ++p.Failed;
        break;
      case TFleetState::fsNotSeen:
        ++p.NotSeen;
        break;
    }
  }
  return p;
}

std::vector<TFleetDevice> TFleetOperation::Devices() const {
  // In address order, because records_ is keyed by address.
  std::vector<TFleetDevice> out;
  for (const auto& [a, r] : records_) out.push_back(r);
  return out;
}
