#include "platform/BoundedChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/UniqueFd.h"

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;

int RemainingMs(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000 * 1000));
}

// Reaps the child and fills in how it ended.
void Reap(pid_t pid, TChildResult& r) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (r.End == TChildEnd::ceOutputTooLarge || r.End == TChildEnd::ceTimedOut) return;
  if (WIFSIGNALED(status)) {
    r.End = TChildEnd::ceSignalled;
    r.Signal = WTERMSIG(status);
  } else {
    r.End = TChildEnd::ceExited;
    r.ExitCode = WEXITSTATUS(status);
  }
}

// A descriptor that becomes readable when the child ends, so that waiting for the end keeps
// the wall-clock bound even when the child closed its output early. -1 where the kernel has
// none; the wait then relies on the output's end.
int ProcessFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

}  // namespace

TChildResult RunBoundedChild(const std::vector<std::string>& argv, const TChildBounds& bounds) {
  TChildResult r;
  if (argv.empty()) {
    r.Error = "no program";
    return r;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    r.Error = std::strerror(errno);
    return r;
  }
  UniqueFd readEnd(fds[0]);
  UniqueFd writeEnd(fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child gets the default signal dispositions, whatever the caller set up.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  writeEnd.Close();
  if (spawned != 0) {
    r.Error = std::strerror(spawned);
    return r;
  }

  const auto deadline = SteadyClock::now() + bounds.WallClock;
  UniqueFd processFd(ProcessFd(pid));
  bool stopped = false;  // killed for the output or the time
  char chunk[65536];
  for (;;) {
    pollfd pfd{readEnd.get(), POLLIN, 0};
    const int ready = ::poll(&pfd, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      r.End = TChildEnd::ceTimedOut;
      stopped = true;
      break;
    }
    const ssize_t n = ::read(readEnd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (r.Output.size() + static_cast<size_t>(n) > bounds.OutputBytes) {
      r.End = TChildEnd::ceOutputTooLarge;
      stopped = true;
      break;
    }
    r.Output.append(chunk, static_cast<size_t>(n));
  }
  // The output has ended; a child that goes on without it still has to end in time.
  while (!stopped && processFd.get() >= 0) {
    pollfd pfd{processFd.get(), POLLIN, 0};
    const int ready = ::poll(&pfd, 1, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      r.End = TChildEnd::ceTimedOut;
      stopped = true;
    }
    break;
  }
  if (stopped) {
    ::kill(pid, SIGKILL);
    r.Output.clear();
  }
  Reap(pid, r);
  return r;
}
