// Idle connections against the device server over loopback: 10,000 peers that connect and
// say nothing, as a port scan or a deliberate exhaustion of descriptors would. The peers live
// in a child process (each side of a loopback connection is a descriptor, and one process
// may hold too few for both); the server in this one, with its descriptor limit raised so
// that every connection can be accepted. Reported: the connections the server kept (its cap
// of unidentified ones is half the descriptor limit unless given), memory per connection
// and the processor time the idle server takes.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/qt/QtTcpListener.h"
#include "platform/qt/QtTimer.h"
#include "server/ZEBTCPServer.h"
#include "support/QtEventLoop.h"

namespace {

constexpr size_t kIdle = 10000;

// As far as the hard limit allows; false when that is below `needed`.
bool RaiseFileLimit(rlim_t needed) {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_max < needed) return false;
  files.rlim_cur = files.rlim_max == RLIM_INFINITY ? 4 * needed : files.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &files) == 0;
}

long ResidentKb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

double CpuMs() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// The peers: a child that connects `count` sockets to the port and holds them until the
// pipe closes. Only system calls after the fork, into memory reserved before it.
pid_t StartPeers(uint16_t port, size_t count, int& release) {
  std::vector<int> fds(count, -1);
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid != 0) {
    ::close(pipeFds[0]);
    release = pipeFds[1];
    return pid;
  }
  ::close(pipeFds[1]);
  const rlimit files{count + 64, count + 64};
  ::setrlimit(RLIMIT_NOFILE, &files);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (size_t i = 0; i < count; ++i) {
    fds[i] = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fds[i] < 0 || ::connect(fds[i], reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) break;
  }
  char c;
  while (::read(pipeFds[0], &c, 1) > 0) {
  }
  ::_exit(0);
}

void BM_TenThousandIdleConnections(benchmark::State& state) {
  const auto cap = static_cast<size_t>(state.range(0));
  if (!RaiseFileLimit(kIdle + 256)) {
    state.SkipWithError("the descriptor limit cannot be raised far enough");
    return;
  }
  TestApp();
  for (auto _ : state) {
    QtTimerFactory timers;
    auto owned = std::make_unique<QtTcpListener>();
    QtTcpListener* listener = owned.get();
    TZEBTCPServer server(std::move(owned), timers);
    server.MaxUnidentified = cap;
    server.ListenAddress = "127.0.0.1";
    server.SetPort(0);
    server.SetActive(true);
    if (!server.Active()) {
      state.SkipWithError("the server did not start");
      return;
    }
    const long rssBefore = ResidentKb();
    int release = -1;
    QElapsedTimer clock;
    clock.start();
    const pid_t peers = StartPeers(listener->ServerPort(), kIdle, release);
    if (peers < 0) {
      state.SkipWithError("no peers");
      return;
    }
    // Every peer accepted (and the ones beyond the cap closed again).
    size_t accepted = 0;
    listener->OnAccept = [&, inner = listener->OnAccept](ListenerConnection& c) {
      ++accepted;
      inner(c);
    };
    RunEventsUntil([&] { return accepted >= kIdle; }, 60000);
    const double acceptMs = static_cast<double>(clock.elapsed());
    const long rssAfter = ResidentKb();
    const size_t kept = server.ClientCount();
    // Two seconds of idling in the event loop, waiting as the programs wait, well before the
    // identification requests fall due at 6 s.
    const double cpuBefore = CpuMs();
    QEventLoop idle;
    QTimer::singleShot(2000, &idle, &QEventLoop::quit);
    idle.exec();
    const double idleCpuMs = CpuMs() - cpuBefore;

    state.counters["accepted"] = static_cast<double>(accepted);
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["accept_ms"] = acceptMs;
    state.counters["rss_kb"] = static_cast<double>(rssAfter - rssBefore);
    state.counters["bytes_per_kept"] = kept ? (rssAfter - rssBefore) * 1024.0 / static_cast<double>(kept) : 0;
    state.counters["idle_cpu_ms_per_s"] = idleCpuMs / 2.0;

    ::close(release);
    int status = 0;
    ::waitpid(peers, &status, 0);
    server.SetActive(false);
  }
}

}  // namespace

// Arg 0: the cap from the descriptor limit (half of it: with a hard limit of 20,000 or more,
// every connection is kept); 512: the cap a 1024-descriptor process gets.
BENCHMARK(BM_TenThousandIdleConnections)->Arg(0)->Arg(512)->Iterations(1)->Unit(benchmark::kMillisecond);
