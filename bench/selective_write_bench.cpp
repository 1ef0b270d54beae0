// Writing only what differs against writing the whole table: a table of 500 parameters of
// which 10 differ from what the simulated device holds, on a loopback TCP link with the
// program's timers. The whole write sends 32 segments paced at 300 ms; the selective write
// reads the device whole to compare (32 segments paced at 100 ms), then sends 10 single
// writes; "from_comparison" writes the 10 from a comparison already made. Reported are the
// time and the frames and bytes each way.

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "DeviceRig.h"
#include "deviceops/ConnectionPanel.h"
#include "deviceops/ObjController.h"
#include "deviceops/SelectiveWrite.h"
#include "deviceops/SingleParam.h"
#include "deviceops/TableTransfer.h"
#include "params/ByteText.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtPortFactory.h"
#include "platform/qt/QtTimer.h"
#include "support/QtEventLoop.h"

namespace {

using namespace bench_rig;

constexpr int kParameters = 500;
constexpr int kDifferent = 10;

struct Traffic {
  uint64_t framesToDevice = 0, framesFromDevice = 0, bytesToDevice = 0, bytesFromDevice = 0;
};

enum class Kind { Whole = 0, Selective = 1, FromComparison = 2 };

class SelectiveRig : public PanelRig {
 public:
  explicit SelectiveRig(bool longTimeouts) {
    BuildTable();
    link_.OnReceived = [this](size_t bytes) { traffic.bytesToDevice += bytes; };
    link_.OnSent = [this](size_t bytes) { traffic.bytesFromDevice += bytes; };
    Connect(longTimeouts);
  }

  // Milliseconds of one run; the device starts from the image that differs in 10 places.
  double Run(Kind kind) {
    SimulatedDevice& device = link_.Device();
    device.Image() = deviceImage_;
    TSingleParamOps single(obj_, model_);
    TSelectiveWrite selective(obj_, model_, single, timers_);
    TTableTransfer transfer(obj_, model_, timers_);
    std::optional<TOpResult> result;
    selective.OnFinished = [&](TOpResult r) { result = r; };
    transfer.OnFinished = [&](TOpResult r) { result = r; };
    device.ResetStats();
    traffic = {};
    const auto t0 = SteadyClock::now();
    switch (kind) {
      case Kind::Whole:
        transfer.PTablaKiirClick(options_);
        break;
      case Kind::Selective:
        selective.StartAgainstDevice(options_);
        break;
      case Kind::FromComparison:
        selective.Start(comparison_, options_);
        break;
    }
    if (!RunUntil([&] { return result.has_value(); }, 120000) || *result != TOpResult::orDone)
      throw std::runtime_error("write failed: " + window_.lastMessage);
    const double ms = Ms(SteadyClock::now() - t0);
    if (kind != Kind::Whole && selective.Written() != kDifferent) throw std::runtime_error("not 10 parameters written");
    if (device.Image().substr(0, 4096) != std::string(reinterpret_cast<const char*>(model_.Image.Bytes.data()), 4096))
      throw std::runtime_error("the device does not hold the table");
    traffic.framesToDevice = device.Stats().framesReceived;
    traffic.framesFromDevice = device.Stats().acksSent + device.Stats().answersSent + device.Stats().nacksSent;
    return ms;
  }

  Traffic traffic;

 private:
  // 500 parameters of 1, 2, 4 and 8 bytes from address 10 on, every 8 bytes; the device
  // holds the same values but for 10 of them spread over the table.
  void BuildTable() {
    model_.BuildParamGridColumns();
    TParamGrid& g = model_.ParamGrid;
    const char* types[] = {"byte", "word", "longword", "t\xF6mb"};
    const int sizes[] = {1, 2, 4, 8};
    g.BeginUpdate();
    for (int i = 0; i < kParameters; ++i) {
      const int r = g.AddRow();
      g.SetCellInt(colParam_ID, r, i + 1);
      g.SetCellInt(colCim, r, 10 + 8 * i);
      g.SetCellInt(colMeret, r, sizes[i % 4]);
      g.SetCell(colTipus, r, types[i % 4]);
      g.SetCell(colLeiras, r, "P" + std::to_string(i));
      std::string v;
      for (int k = 0; k < sizes[i % 4]; ++k) v.push_back(static_cast<char>((i * 13 + k * 7 + 1) & 0xFF));
      g.SetCell(colAktualis_ertek, r, v);
    }
    g.EndUpdate();
    model_.GridToImage();
    deviceImage_.assign(reinterpret_cast<const char*>(model_.Image.Bytes.data()), model_.Image.Bytes.size());
    for (int d = 0; d < kDifferent; ++d) {
      const int i = 7 + d * (kParameters / kDifferent);
      deviceImage_[10 + 8 * i] = static_cast<char>(deviceImage_[10 + 8 * i] ^ 0x5A);
    }
    TEepromImage onDevice;
    onDevice.Write(0, deviceImage_);
    comparison_ = CompareValues(g, GridSide(), ImageSide(onDevice, 4096));
    if (comparison_.Different.size() != kDifferent) throw std::runtime_error("the table does not differ in 10 places");
  }

  std::string deviceImage_;
  TValueComparison comparison_;
};

// Args: 0 whole write, 1 selective write with its comparison read, 2 selective write from a
// comparison made beforehand; then 1 with the long-timeout option (a write ends on the
// device's "ASYWE"), 0 without (each write waits out the 350 ms write timeout).
void BM_SelectiveVersusWholeWrite(benchmark::State& state) {
  TestApp();
  const auto kind = static_cast<Kind>(state.range(0));
  SelectiveRig rig(state.range(1) == 1);
  double total = 0;
  Traffic traffic;
  for (auto _ : state) {
    const double ms = rig.Run(kind);
    state.SetIterationTime(ms / 1000.0);
    total += ms;
    traffic = rig.traffic;
  }
  state.counters["total_ms"] = total / static_cast<double>(state.iterations());
  state.counters["frames_to_device"] = static_cast<double>(traffic.framesToDevice);
  state.counters["frames_from_device"] = static_cast<double>(traffic.framesFromDevice);
  state.counters["bytes_to_device"] = static_cast<double>(traffic.bytesToDevice);
  state.counters["bytes_from_device"] = static_cast<double>(traffic.bytesFromDevice);
}

BENCHMARK(BM_SelectiveVersusWholeWrite)
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->ArgNames({"kind", "long_timeouts"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
