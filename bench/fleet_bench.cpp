// Fleet operations in server mode over loopback against paramdeck-devsim --fleet N in a
// process of its own, so that this process is the server alone: the whole operation's time,
// this process's processor time and memory. Each device changes ten word parameters with
// verification. Figures are reported, not asserted.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "DeviceRig.h"
#include "devsim/lib/DevsimOptions.h"
#include "fleet/FleetOperation.h"
#include "fleet/FleetStore.h"
#include "params/uDM.h"
#include "platform/Cp1250.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtTcpListener.h"
#include "platform/qt/QtTimer.h"
#include "server/ZEBTCPServer.h"
#include "support/TempDir.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Resident memory now, in kbytes.
double RssKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

bool RaiseOpenFiles(rlim_t wanted) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
  if (files.rlim_cur < wanted) {
    files.rlim_cur = std::min(files.rlim_max, wanted);
    setrlimit(RLIMIT_NOFILE, &files);
  }
  return getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur >= wanted;
}

struct Figures {
  double seconds = 0, cpu = 0, rssPerDeviceKb = 0;
  int done = 0;
};

// One operation on `devices` simulated devices dialling in at once.
Figures RunFleet(int devices) {
  TestApp();
  TempDir dir;
  TfDM dm;
  dm.DataSource = dir.File("table.mdb");
  dm.CreateDatabase();
  dm.Connect();
  dm.OpenTable();
  dm.Append({{"Cim", "0"}, {"Meret", "1"}, {"Tipus", "byte"}, {"Leiras", Hu("Gépcím")}});
  TFleetDefinition def;
  def.Database = dm.DataSource;
  def.Change.Kind = TChangeKind::ckSet;
  for (int k = 0; k < 10; ++k) {
    const int cim = 10 + 2 * k;
    dm.Append({{"Cim", std::to_string(cim)}, {"Meret", "2"}, {"Tipus", "word"}, {"Leiras", "P" + std::to_string(k)}});
    def.Change.Sets.push_back({cim, std::to_string(1000 + k)});
  }
  def.Options.Device.Settings.VerifyAfterWrite = true;
  // Devices on a mobile network are worked with the long timeouts; with the short ones a
  // loaded machine's answers come after the first 110 ms and retried reads cross.
  def.Options.Device.LongTimeouts = true;
  for (uint32_t a : FleetAddresses(1, static_cast<uint32_t>(devices))) def.Targets.Addresses.push_back(a);

  QtClock clock;
  QtTimerFactory timers;
  auto listening = std::make_unique<QtTcpListener>();
  const QtTcpListener& listener = *listening;
  TZEBTCPServer server(std::move(listening), timers);
  server.SetZEBMode(TZEBMode::PMDecodeBothEncodeZEBW);
  server.SetPort(0);
  std::string error;
  auto store = OpenSqliteFleetStore(dir.File("fleet.db"), true, error);
  TFleetContext ctx{clock, timers, server, dm, def, [] {
                      return std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                          .count();
                    }};
  TFleetOperation op(ctx, *store);
  const double rssBefore = RssKb();
  double rssMost = rssBefore;
  op.OnProgress = [&](const TFleetProgress&) { rssMost = std::max(rssMost, RssKb()); };
  const double cpuBefore = CpuSeconds();
  const auto start = bench_rig::SteadyClock::now();
  op.Start(error);
  server.SetActive(true);
  QProcess sim;
  sim.setProgram(QString(PD_BINARY_DIR) + "/paramdeck-devsim");
  sim.setArguments({"--connect", "127.0.0.1:" + QString::number(listener.ServerPort()), "--fleet",
                    QString::number(devices), "--connect-delay-ms", "0", "--seed", "1"});
  sim.setStandardOutputFile(QProcess::nullDevice());
  sim.start();
  bench_rig::RunUntil([&] { return op.Finished(); }, 900000);
  Figures f;
  f.seconds = bench_rig::Ms(bench_rig::SteadyClock::now() - start) / 1000.0;
  f.cpu = CpuSeconds() - cpuBefore;
  f.rssPerDeviceKb = (rssMost - rssBefore) / devices;
  f.done = op.Progress().Done;
  sim.terminate();
  sim.waitForFinished(10000);
  return f;
}

void Report(benchmark::State& state, int devices, const Figures& f) {
  state.counters["devices"] = devices;
  state.counters["done"] = f.done;
  state.counters["total_s"] = f.seconds;
  state.counters["cpu_s"] = f.cpu;
  state.counters["peak_rss_MB"] = PeakRssMb();
  state.counters["rss_per_device_kB"] = f.rssPerDeviceKb;
}

// The whole operation on N devices; N = 1 is the yardstick.
void BM_FleetOperation(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  if (!RaiseOpenFiles(static_cast<rlim_t>(devices) + 256)) {
    state.SkipWithError("too few open files allowed");
    return;
  }
  for (auto _ : state) Report(state, devices, RunFleet(devices));
}

// 100 devices at once against one alone: the goal is at most 1.3 times.
void BM_FleetHundredAgainstOne(benchmark::State& state) {
  RaiseOpenFiles(512);
  for (auto _ : state) {
    const Figures one = RunFleet(1);
    const Figures hundred = RunFleet(100);
    state.counters["one_s"] = one.seconds;
    state.counters["hundred_s"] = hundred.seconds;
    state.counters["ratio"] = hundred.seconds / one.seconds;
    state.counters["hundred_done"] = hundred.done;
  }
}

// Idle devices held by the server (no operation: no engines, each connection identified
// and kept): memory per connection once all are in, and processor time over the next 10 s.
void BM_IdleConnections(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  if (!RaiseOpenFiles(static_cast<rlim_t>(devices) + 256)) {
    state.SkipWithError("too few open files allowed");
    return;
  }
  for (auto _ : state) {
    TestApp();
    QtTimerFactory timers;
    auto listening = std::make_unique<QtTcpListener>();
    const QtTcpListener& listener = *listening;
    TZEBTCPServer server(std::move(listening), timers);
    server.SetZEBMode(TZEBMode::PMDecodeBothEncodeZEBW);
    server.SetPort(0);
    server.SetActive(true);
    const double rssBefore = RssKb();
    QProcess sim;
    sim.setProgram(QString(PD_BINARY_DIR) + "/paramdeck-devsim");
    sim.setArguments({"--connect", "127.0.0.1:" + QString::number(listener.ServerPort()), "--fleet",
                      QString::number(devices), "--connect-delay-ms", "5000", "--seed", "1"});
    sim.setStandardOutputFile(QProcess::nullDevice());
    sim.start();
    const auto start = bench_rig::SteadyClock::now();
    bench_rig::RunUntil([&] { return server.ClientCount() >= static_cast<size_t>(devices); }, 120000);
    const double accepted = bench_rig::Ms(bench_rig::SteadyClock::now() - start) / 1000.0;
    // Past the identification request to the last one.
    bench_rig::RunUntil([] { return false; }, 8000);
    const double rssHeld = RssKb();
    const double cpuBefore = CpuSeconds();
    bench_rig::RunUntil([] { return false; }, 10000);
    state.counters["devices"] = devices;
    state.counters["held"] = static_cast<double>(server.ClientCount());
    state.counters["all_in_s"] = accepted;
    state.counters["rss_per_connection_kB"] = (rssHeld - rssBefore) / devices;
    state.counters["idle_cpu_s_per_10s"] = CpuSeconds() - cpuBefore;
    sim.terminate();
    sim.waitForFinished(20000);
  }
}

}  // namespace

BENCHMARK(BM_IdleConnections)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FleetHundredAgainstOne)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FleetOperation)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);
