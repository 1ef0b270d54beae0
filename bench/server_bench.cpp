#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "comms/ZEBComms.h"
#include "platform/MemoryListener.h"
#include "platform/VirtualTime.h"
#include "server/ZEBTCPServer.h"
#include "server/ServerStorm.h"
#include "support/Frames.h"
#include "support/ServerEngine.h"

namespace {

std::string DeviceFrame(uint32_t from) {
  return testsupport::EncodeFrame(
      testsupport::FrameHeader(ZEB_PC_ADDRESS, from, 1, TInfo::nem_kerek_nyugtat, TFrameVariant::fvZEBW),
      "ESYSIbench device");
}

// One device's whole visit: accepted, identified from its first frame, bound to its engine,
// gone again. The device's engine is the last of range(0) registered engines, so the
// lookup by address walks the whole list.
void BM_IdentifyDevice(benchmark::State& state) {
  VirtualTime vt;
  auto owned = std::make_unique<MemoryListener>(vt);
  MemoryListener* listener = owned.get();
  TZEBTCPServer server(std::move(owned), vt);
  server.SetActive(true);

  const auto engineCount = static_cast<uint32_t>(state.range(0));
  std::vector<std::unique_ptr<TZEBComms>> engines;
  for (uint32_t i = 0; i < engineCount; ++i) {
    auto e = std::make_unique<TZEBComms>(vt, vt, nullptr);
    ServeThrough(server, *e, 1000 + i, TZEBMode::PMDecodeBothEncodeZEBW);
    e->SetActive(true);
    engines.push_back(std::move(e));
  }
  TZEBComms& target = *engines.back();
  const std::string frame = DeviceFrame(target.Link.ZEBAddress);

  uint16_t port = 1;
  for (auto _ : state) {
    auto peer = listener->Connect("127.0.0.1", port++);
    vt.Advance(0);
    peer->Send(frame);
    vt.Advance(0);
    if (target.BoundSocket() != &peer->ServerSide()) state.SkipWithError("device not identified");
    peer->Disconnect();
    vt.Advance(0);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  engines.clear();
}

}  // namespace

BENCHMARK(BM_IdentifyDevice)->Arg(1)->Arg(100)->Arg(1000);

namespace {

// The load test's storm over real loopback sockets (tests/server/ServerStorm.h), timed: a
// thousand devices connecting at once, 800 engines registered. The silent devices are asked
// only after 6 s, so one run lasts that long at least. Figures in milliseconds.
void BM_ThousandDevicesConnecting(benchmark::State& state) {
  using server_storm::Storm;
  if (!server_storm::RaiseOpenFileLimit(Storm::kDevices)) {
    state.SkipWithError("too few open files allowed");
    return;
  }
  for (auto _ : state) {
    Storm storm;
    if (!storm.RunLoad(60000)) state.SkipWithError("the load did not settle");
    if (!storm.Probe(10000)) state.SkipWithError("the newcomer was not identified");
    const Storm::Figures& t = storm.Timings();
    state.counters["setup_ms"] = static_cast<double>(t.setupMs);
    state.counters["speakers_identified_ms"] = static_cast<double>(t.speakersMs);
    state.counters["silent_identified_ms"] = static_cast<double>(t.silentMs);
    state.counters["settled_ms"] = static_cast<double>(t.settledMs);
    state.counters["newcomer_ms"] = static_cast<double>(t.probeMs);
    state.counters["longest_loop_gap_ms"] = static_cast<double>(t.longestGap);
    storm.Disconnect(10000);
  }
}

}  // namespace

BENCHMARK(BM_ThousandDevicesConnecting)->Iterations(1)->Unit(benchmark::kMillisecond);
