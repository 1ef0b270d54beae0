// The whole-table transfer against the simulated device on a loopback TCP link, run as
// the desktop program runs it: the controller's engine opened by the connection panel, 32
// segments paced by the transfer's timers. The floor is the pacing (32 x 100 ms for a
// read, 32 x 300 ms for a write) plus the device's own answer time; what the transfer
// costs beyond it is the engine, the link and the event loop.

#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "DeviceRig.h"
#include "deviceops/ConnectionPanel.h"
#include "deviceops/ObjController.h"
#include "deviceops/TableTransfer.h"
#include "params/ParamModel.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtPortFactory.h"
#include "platform/qt/QtTimer.h"
#include "support/QtEventLoop.h"

namespace {

using namespace bench_rig;

class TransferRig : public PanelRig {
 public:
  explicit TransferRig(bool longTimeouts) {
    model_.BuildParamGridColumns();
    link_.OnReceived = [this](size_t) { arrived_ = SteadyClock::now(); };
    link_.OnSent = [this](size_t) { deviceMs += Ms(SteadyClock::now() - arrived_); };
    Connect(longTimeouts);
  }

  // Milliseconds of one whole transfer.
  double Run(bool write) {
    TTableTransfer transfer(obj_, model_, timers_);
    std::optional<TOpResult> result;
    transfer.OnFinished = [&](TOpResult r) { result = r; };
    deviceMs = 0;
    const auto t0 = SteadyClock::now();
    write ? transfer.PTablaKiirClick(options_) : transfer.PTablaBeolvasClick(options_);
    if (!RunUntil([&] { return result.has_value(); }, 60000) || *result != TOpResult::orDone)
      throw std::runtime_error("transfer failed: " + window_.lastMessage);
    segments = transfer.SegmentCount;
    return Ms(SteadyClock::now() - t0);
  }

  double deviceMs = 0;
  int segments = 0;

 private:
  SteadyClock::time_point arrived_;
};

// Args: 0 read, 1 write; for a write, 1 with the long-timeout option (it ends on the
// device's "ASYWE"), 0 without (each segment then waits out the 350 ms write timeout,
// which counts as the device's answer time).
void BM_WholeTableTransfer(benchmark::State& state) {
  TestApp();
  const bool write = state.range(0) == 1;
  const bool longTimeouts = state.range(1) == 1;
  TransferRig rig(longTimeouts);
  double total = 0, device = 0;
  for (auto _ : state) {
    const double ms = rig.Run(write);
    state.SetIterationTime(ms / 1000.0);
    total += ms;
    device += rig.deviceMs;
  }
  const double n = static_cast<double>(state.iterations());
  const double pace = write ? TTableTransfer::kWritePaceMs : TTableTransfer::kReadPaceMs;
  const double answerWait = write && !longTimeouts ? 350.0 : 0.0;
  const double segments = rig.segments;
  const double floor = segments * (pace + answerWait) + device / n;
  state.counters["segments"] = segments;
  state.counters["total_ms"] = total / n;
  state.counters["floor_ms"] = floor;
  state.counters["ratio"] = total / n / floor;
  state.counters["per_segment_over_ms"] = (total / n - floor) / segments;
}

BENCHMARK(BM_WholeTableTransfer)
    ->ArgsProduct({{0}, {0}})
    ->Args({1, 1})
    ->Args({1, 0})
    ->ArgNames({"write", "long_timeouts"})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
