#pragma once
// One device of a fleet operation: its own engine in server mode, set up as the window
// sets up its one engine, and the window's own operations run on it one after the other:
// the whole read with the comparison (the snapshot before), the single-parameter writes of
// what differs (or of every parameter of the change), the read-back when asked, and a whole read afterwards (the snapshot after).
// A connection lost on the way takes the device back to its read once it dials in again.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "deviceops/DeviceWindow.h"
#include "deviceops/SingleParam.h"
#include "fleet/FleetChange.h"
#include "fleet/FleetStore.h"
#include "params/EepromImage.h"
#include "params/ParamMessages.h"

class Clock;
class Timer;
class TimerFactory;
class TZEBTCPServer;
class TfDM;
class TobjCont;
class TParamModel;
class TDeviceCompare;
class TSelectiveWrite;
class TTableTransfer;
class TValueComparison;

// What every device's work shares.
struct TFleetContext {
  Clock& clock;
  TimerFactory& timers;
  TZEBTCPServer& server;
  TfDM& dm;  // the parameter database, open
  const TFleetDefinition& definition;
  std::function<int64_t()> nowUtcMs;
};

// The window a device's operations run under: nobody watches it, so messages are kept
// (the last one is what a failure reports) and questions are answered no.
class TFleetWindow final : public TDeviceWindow, public TParamMessages {
 public:
  explicit TFleetWindow(std::string address) : address_(std::move(address)) {}
  void ShowMessage(const std::string& text) override { LastMessage = text; }
  void LogAndShowMessage(const std::string& text) override { LastMessage = text; }
  bool AskYesCancel(const std::string&) override { return false; }
  void ShowProgress(const std::string&, TProgressMode, bool) override {}
  void SetProgressLabel(const std::string&) override {}
  void SetAbortButtonVisible(bool) override {}
  void CloseProgress() override {}
  bool AbortRequested() const override { return false; }
  void SetLedLit(bool lit) override { led_ = lit; }
  bool LedLit() const override { return led_; }
  void EnableDeviceButtons() override {}
  void DisableDeviceButtons() override {}
  bool DesignerVisible() const override { return false; }
  std::string DeviceAddressText() const override { return address_; }
  // TParamMessages
  void LogToWindow(const std::string&) override {}
  void ShowInfo(const std::string& text) override { LastMessage = text; }
  void ShowError(const std::string& text) override { LastMessage = text; }

  std::string LastMessage;  // code page 1250

 private:
  std::string address_;
  bool led_ = false;
};

class TFleetWork {
 public:
  // `record` is the device's record so far (from the store, or new).
  TFleetWork(TFleetContext& context, TFleetDevice record);
  ~TFleetWork();
  TFleetWork(const TFleetWork&) = delete;
  TFleetWork& operator=(const TFleetWork&) = delete;

  // The engine registers with the server, which binds the device's connection to it.
  void Activate();
  // The engine lets go of the device (after its work has ended).
  void Deactivate();
  bool Connected() const;
  // Starts the work from the read (at once when connected, else when the device dials in).
  void Start();
  // The work ends after its current step; the record stays working, to be redone.
  void StopAfterStep();
  // Started and not yet ended (or stopped).
  bool Busy() const { return busy_; }
  // Waiting for the device to dial in again after a lost connection.
  bool AwaitingReconnect() const { return busy_ && awaiting_; }
  // Gives up on a device that lost its connection and did not come back.
  void FailLostConnection(const std::string& why);

  const TFleetDevice& Record() const { return record_; }

  // The device's connection came up (bound to this engine).
  std::function<void(TFleetWork&)> OnConnected;
  // The record changed; a snapshot comes with it when one was taken.
  std::function<void(TFleetWork&, const std::string* snapshot, TSnapshotKind kind)> OnRecord;
  // A journal line (UTF-8).
  std::function<void(TFleetWork&, const std::string& text)> OnJournal;
  // The work has ended (final state, or stopped).
  std::function<void(TFleetWork&)> OnEnded;

 private:
  void Read();
  void OnReadDone(TOpResult result);
  void OnWriteDone(TOpResult result);
  void OnAfterDone(TOpResult result);
  // A step failed: lost connection (resume later) or a failure of the device.
  void StepFailed(const std::string& step);
  void Finish(TFleetState state);
  void Save(const std::string* snapshot = nullptr, TSnapshotKind kind = TSnapshotKind::skBefore);
  void Note(const std::string& text);
  void Defer(std::function<void()> action);
  bool StopHere();
  // The first `count` planned parameters join the record's changed ones.
  void MergeChanged(int count);

  TFleetContext& ctx_;
  TFleetDevice record_;
  int writtenBefore_ = 0;  // what the store had recorded as written when this work began
  // The parameters written by this work, and those of the current start written although
  // they held the device's value already.
  std::set<TParamKey> written_;
  std::set<TParamKey> equal_;
  std::unique_ptr<TFleetWindow> window_;
  std::unique_ptr<TParamModel> model_;
  std::unique_ptr<TobjCont> obj_;
  std::unique_ptr<TSingleParamOps> single_;
  std::unique_ptr<TDeviceCompare> compare_;
  std::unique_ptr<TSelectiveWrite> write_;
  std::unique_ptr<TTableTransfer> after_;
  std::unique_ptr<TEepromImage> afterImage_;
  std::unique_ptr<Timer> defer_;
  std::function<void()> deferred_;
  bool busy_ = false;
  bool awaiting_ = false;  // lost the connection; goes on from the read once it is back
  bool dropped_ = false;   // the connection went during the current step
  bool stopAfterStep_ = false;
  int restarts_ = 0;
};
