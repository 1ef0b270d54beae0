// What `paramdeck-cli request` costs the machine while it waits: one request to a simulated
// device that acknowledges and never answers, so the tool waits out the whole restarted
// wait. Reported: the tool's processor time (user + system) and its run time; a tool that
// sleeps in its event loop spends a few milliseconds of processor time whatever the wait.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QProcess>
#include <QRegularExpression>
#include <chrono>
#include <string>
#include <vector>

#include "support/QtEventLoop.h"

extern char** environ;

namespace {

const std::string kBinaryDir = PD_BINARY_DIR;

double Ms(const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; }

// Runs the program to its end; its resource use in `usage`, -1 when it could not be run.
int RunMeasured(const std::vector<std::string>& args, rusage& usage) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_CliRequestWaitingCpu(benchmark::State& state) {
  TestApp();
  QProcess device;
  device.start(QString::fromStdString(kBinaryDir + "/paramdeck-devsim"),
               {"--listen", "0", "--bind", "127.0.0.1", "--ack-without-answer"});
  std::string out;
  int port = 0;
  const QRegularExpression listening("listening on [^ ]*:(\\d+)");
  RunEventsUntil([&] {
    out += device.readAllStandardOutput().toStdString();
    const auto m = listening.match(QString::fromStdString(out));
    if (m.hasMatch()) port = m.captured(1).toInt();
    return port != 0;
  }, 10000);
  if (port == 0) {
    state.SkipWithError("paramdeck-devsim did not start");
    return;
  }
  const std::string wait = std::to_string(state.range(0));
  double cpuMs = 0, wallMs = 0;
  for (auto _ : state) {
    rusage usage{};
    const auto start = std::chrono::steady_clock::now();
    const int code = RunMeasured({kBinaryDir + "/paramdeck-cli", "request", "--host", "127.0.0.1", "--port",
                                  std::to_string(port), "--address", "1", "--expect", "ASYRE", "--wait", wait,
                                  "4353595245000004"},
                                 usage);
    wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (code != 1) state.SkipWithError("the request did not end with a failed result");
    cpuMs += Ms(usage.ru_utime) + Ms(usage.ru_stime);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cli_cpu_ms"] = cpuMs / n;
  state.counters["cli_wall_ms"] = wallMs / n;
  device.kill();
  device.waitForFinished(5000);
}

}  // namespace

BENCHMARK(BM_CliRequestWaitingCpu)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);
