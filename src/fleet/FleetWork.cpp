#include "fleet/FleetWork.h"

#include <algorithm>

#include "comms/ZEBComms.h"
#include "deviceops/ConnectionPanel.h"
#include "deviceops/DeviceCompare.h"
#include "deviceops/ObjController.h"
#include "deviceops/SelectiveWrite.h"
#include "deviceops/TableTransfer.h"
#include "files/ValueCompare.h"
#include "fleet/FleetChange.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"
#include "platform/Timer.h"
#include "server/ZEBTCPServer.h"

namespace {

// A device that keeps dropping its connection in the middle is given up after this many
// fresh starts.
constexpr int kMaxRestarts = 10;

std::string ImageBytes(const TEepromImage& image, int64_t count) {
  return std::string(reinterpret_cast<const char*>(image.Bytes.data()), static_cast<size_t>(count));
}

}  // namespace

TFleetWork::TFleetWork(TFleetContext& context, TFleetDevice record)
    : ctx_(context),
      record_(std::move(record)),
      writtenBefore_(record_.Written),
      window_(std::make_unique<TFleetWindow>(std::to_string(record_.Address))),
      model_(std::make_unique<TParamModel>(context.dm, *window_)),
      afterImage_(std::make_unique<TEepromImage>()),
      defer_(context.timers.CreateTimer()) {
  const TFleetOptions& o = ctx_.definition.Options;
  model_->BuildParamGridColumns();
  LoadGridFromTable(ctx_.dm, model_->ParamGrid);
  model_->SetupParamGridColumns();
  model_->ClearImage();
  obj_ = std::make_unique<TobjCont>(ctx_.clock, ctx_.timers, nullptr, *window_);
  ConfigureEngineLink(*obj_, &ctx_.server, std::string(), std::string(), record_.Address, std::string(),
                      o.Device.LongTimeouts);
  // Addresses above the short frame's range go out in the long variant by the engine's own
  // rule (FrameVariantFor), as the window's do.
  TZEBComms& comms = obj_->Comms();
  // The window's engine carries the repeat count of its last single read into every request
  // after it; a fleet device is never read that way, so its engine takes the count here.
  comms.Timing.Max_tries_cmd = o.Device.Timeouts.Repeat;
  comms.OnConnect = [this](void* sender) {
    obj_->OnCommConnect(sender);
    record_.RemoteHost = obj_->Comms().Link.Host;
    record_.RemotePort = obj_->Comms().Link.Port;
    if (OnConnected) OnConnected(*this);
    if (busy_ && awaiting_) {
      awaiting_ = false;
      Defer([this] { Read(); });
    }
  };
  comms.OnDisConnect = [this](void*) { dropped_ = true; };
  single_ = std::make_unique<TSingleParamOps>(*obj_, *model_);
  compare_ = std::make_unique<TDeviceCompare>(*obj_, *model_, ctx_.timers);
  write_ = std::make_unique<TSelectiveWrite>(*obj_, *model_, *single_, ctx_.timers);
  after_ = std::make_unique<TTableTransfer>(*obj_, *model_, ctx_.timers);
  compare_->OnFinished = [this](TOpResult r) { OnReadDone(r); };
  write_->OnFinished = [this](TOpResult r) { OnWriteDone(r); };
  after_->OnFinished = [this](TOpResult r) { OnAfterDone(r); };
  defer_->SetSingleShot(true);
  defer_->SetInterval(0);
  defer_->OnTimeout = [this] {
    auto action = std::move(deferred_);
    deferred_ = nullptr;
    if (action) action();
  };
}

TFleetWork::~TFleetWork() {
  defer_->Stop();
  TZEBComms& comms = obj_->Comms();
  comms.OnConnect = nullptr;
  comms.OnDisConnect = nullptr;
  // The operations go before the engine, whose queue fails what is left with code 6.
  after_.reset();
  write_.reset();
  compare_.reset();
  single_.reset();
  obj_.reset();
}

void TFleetWork::Activate() { obj_->Comms().SetActive(true); }

void TFleetWork::Deactivate() {
  if (obj_->Comms().Active()) obj_->Comms().SetActive(false);
}

bool TFleetWork::Connected() const { return obj_->Comms().Connected(); }

void TFleetWork::Start() {
  busy_ = true;
  stopAfterStep_ = false;
  Read();
}

void TFleetWork::StopAfterStep() {
  if (!busy_) return;
  stopAfterStep_ = true;
  // Nothing is under way while waiting for the device: stop at once.
  if (awaiting_ || deferred_) {
    defer_->Stop();
    deferred_ = nullptr;
    awaiting_ = false;
    StopHere();
  }
}

bool TFleetWork::StopHere() {
  if (!stopAfterStep_) return false;
  busy_ = false;
  Note("stopped after its current step; the next run takes it up again from the read");
  if (OnEnded) OnEnded(*this);
  return true;
}

void TFleetWork::Defer(std::function<void()> action) {
  deferred_ = std::move(action);
  defer_->Start();
}

void TFleetWork::Note(const std::string& text) {
  if (OnJournal) OnJournal(*this, text);
}

void TFleetWork::Save(const std::string* snapshot, TSnapshotKind kind) {
  if (OnRecord) OnRecord(*this, snapshot, kind);
}

void TFleetWork::Read() {
  dropped_ = false;
  record_.State = TFleetState::fsWorking;
  if (!Connected()) {
    awaiting_ = true;
    record_.Step = TFleetStep::fsConnect;
    Save();
    return;
  }
  awaiting_ = false;
  record_.Step = TFleetStep::fsRead;
  if (record_.Started == 0) record_.Started = ctx_.nowUtcMs();
  record_.ErrorCode = 0;
  record_.Message.clear();
  obj_->LastRequestError = 0;
  window_->LastMessage.clear();
  Save();
  Note("reading the whole EEPROM");
  const TFleetDefinition& d = ctx_.definition;
  if (d.Change.Kind != TChangeKind::ckSet) {
    std::string error;
    if (!ApplyChange(d.Change, *model_, TEepromImage{}, window_->DeviceAddressText(), d.Options.Device.Settings, error)) {
      record_.Message = window_->LastMessage.empty() ? Utf8ToCp1250(error) : window_->LastMessage;
      return Finish(TFleetState::fsFailed);
    }
  }
  compare_->Start(d.Options.Device);
}

void TFleetWork::OnReadDone(TOpResult result) {
  if (result != TOpResult::orDone) return StepFailed("the read");
  const std::string before = ImageBytes(compare_->DeviceImage(), compare_->BytesRead());
  const TFleetDefinition& d = ctx_.definition;
  TValueComparison comparison;
  if (d.Change.Kind == TChangeKind::ckSet) {
    std::string error;
    if (!ApplyChange(d.Change, *model_, compare_->DeviceImage(), window_->DeviceAddressText(),
                     d.Options.Device.Settings, error)) {
      record_.Message = Utf8ToCp1250(error);
      Save(&before, TSnapshotKind::skBefore);
      return Finish(TFleetState::fsFailed);
    }
    comparison = CompareValues(model_->ParamGrid, GridSide(), compare_->DeviceSide());
  } else {
    comparison = compare_->Result();
  }
  TRowsToWrite rows = RowsToWrite(d.Change, model_->ParamGrid, comparison, d.Options.OnlyDifferent);
  equal_ = std::move(rows.Equal);
  record_.Step = TFleetStep::fsWrite;
  Save(&before, TSnapshotKind::skBefore);
  if (StopHere()) return;
  window_->LastMessage.clear();
  write_->Start(rows.Rows, d.Options.Device);
}

void TFleetWork::MergeChanged(int count) {
  const auto& planned = write_->Planned();
  for (int i = 0; i < count && i < static_cast<int>(planned.size()); ++i) {
    const TValueDifference& p = planned[static_cast<size_t>(i)];
    written_.insert({p.Cim, p.Meret});
    // Written with the value the device held: not a change.
    if (equal_.count({p.Cim, p.Meret})) continue;
    TChangedParam c{p.Cim, p.Meret, p.Leiras, p.OtherText, p.ThisText};
    bool merged = false;
    for (TChangedParam& old : record_.Changed) {
      // A parameter written again after a lost connection keeps the value it had first.
      if (old.Cim == c.Cim && old.Meret == c.Meret) {
        old.After = c.After;
        merged = true;
      }
    }
    if (!merged) record_.Changed.push_back(std::move(c));
  }
  // Every parameter written, whether or not its value changed; what an earlier run of the
  // operation recorded is not undercut by a start that wrote less before it broke off.
  std::set<TParamKey> all = written_;
  for (const TChangedParam& c : record_.Changed) all.insert({c.Cim, c.Meret});
  record_.Written = std::max(writtenBefore_, static_cast<int>(all.size()));
}

void TFleetWork::OnWriteDone(TOpResult result) {
  const bool verify = ctx_.definition.Options.Device.Settings.VerifyAfterWrite;
  // A write cut off by a lost connection may have reached the device before its answer was
  // lost: it counts as changed, and the next start writes it again if it did not.
  const bool lost = result != TOpResult::orDone && (dropped_ || !Connected());
  MergeChanged(write_->Written() + (lost ? 1 : 0));
  if (result != TOpResult::orDone) {
    if (write_->LastVerify().Ran && !dropped_ && Connected()) record_.Verified = TVerified::vNo;
    return StepFailed("the writes");
  }
  if (write_->Planned().empty()) {
    // Nothing differs now. When an earlier start wrote before losing its connection, what it
    // wrote is on the device: the comparison just confirmed it.
    if (record_.Changed.empty()) {
      record_.Verified = TVerified::vNotAsked;
      return Finish(TFleetState::fsUnchanged);
    }
    record_.Verified = verify ? TVerified::vYes : TVerified::vNotAsked;
  } else {
    record_.Verified = !verify ? TVerified::vNotAsked : write_->LastVerify().Passed() ? TVerified::vYes : TVerified::vNo;
  }
  std::string wrote = "wrote " + std::to_string(write_->Written()) + " parameters";
  if (!ctx_.definition.Options.OnlyDifferent) {
    int same = 0;
    for (const TValueDifference& p : write_->Planned()) same += static_cast<int>(equal_.count({p.Cim, p.Meret}));
    wrote += ", " + std::to_string(same) + " of them with the value the device held";
  }
  Note(wrote);
  record_.Step = TFleetStep::fsSnapshotAfter;
  Save();
  if (StopHere()) return;
  afterImage_->Clear();
  after_->ReadInto(*afterImage_, ctx_.definition.Options.Device);
}

void TFleetWork::OnAfterDone(TOpResult result) {
  if (result != TOpResult::orDone) return StepFailed("the read afterwards");
  const std::string after = ImageBytes(*afterImage_, after_->BytesRead());
  record_.Message.clear();
  record_.Step = TFleetStep::fsEnd;
  Save(&after, TSnapshotKind::skAfter);
  Finish(TFleetState::fsDone);
}

void TFleetWork::StepFailed(const std::string& step) {
  if (dropped_ || !Connected()) {
    if (++restarts_ > kMaxRestarts) {
      record_.Message = Utf8ToCp1250("the connection was lost " + std::to_string(restarts_) + " times; given up");
      record_.ErrorCode = obj_->LastRequestError;
      return Finish(TFleetState::fsFailed);
    }
    Note("connection lost during " + step + "; taken up again from the read when the device dials in");
    record_.Step = TFleetStep::fsConnect;
    Save();
    if (StopHere()) return;
    dropped_ = false;
    if (Connected())
      Defer([this] { Read(); });
    else
      awaiting_ = true;
    return;
  }
  record_.ErrorCode = obj_->LastRequestError;
  record_.Message = window_->LastMessage;
  Finish(TFleetState::fsFailed);
}

void TFleetWork::FailLostConnection(const std::string& why) {
  if (!AwaitingReconnect()) return;
  awaiting_ = false;
  record_.Message = Utf8ToCp1250(why);
  Finish(TFleetState::fsFailed);
}

void TFleetWork::Finish(TFleetState state) {
  record_.State = state;
  record_.Step = TFleetStep::fsEnd;
  record_.Ended = ctx_.nowUtcMs();
  Save();
  std::string line = std::string(FleetStateName(state));
  if (state == TFleetState::fsFailed) {
    if (record_.ErrorCode != 0) line += " (code " + std::to_string(record_.ErrorCode) + ")";
    line += ": " + Cp1250ToUtf8(record_.Message);
  }
  Note(line);
  busy_ = false;
  if (OnEnded) OnEnded(*this);
}
