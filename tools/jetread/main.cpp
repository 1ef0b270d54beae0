// paramdeck-jetread: reads one Jet (Access) file through libmdb for the programs, which run
// it as a child (params/JetChildReader). It limits itself before it touches the file, writes
// its answer to standard output in the wire form of params/JetWire and sends the library's
// own chatter nowhere.
//
//   paramdeck-jetread --memory-mib N --cpu-seconds N tables FILE
//   paramdeck-jetread --memory-mib N --cpu-seconds N read FILE TABLE

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "params/JetReader.h"
#include "params/JetWire.h"
#include "platform/UniqueFd.h"

namespace {

constexpr int kWriteFailed = 3;
constexpr int kUsage = 2;

// Buffers the answer and writes it in large pieces.
class TAnswer {
 public:
  explicit TAnswer(int fd) : fd_(fd) {}
  void Add(const std::string& message) {
    buffer_ += message;
    if (buffer_.size() >= 1 << 16) Flush();
  }
  void Flush() {
    if (!WriteAllTo(fd_, buffer_)) std::_Exit(kWriteFailed);
    buffer_.clear();
  }

 private:
  int fd_;
  std::string buffer_;
};

bool Limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  return ::setrlimit(resource, &limit) == 0;
}

bool ParseCount(const char* text, unsigned long& value) {
  char* end = nullptr;
  value = std::strtoul(text, &end, 10);
  return end != text && *end == '\0' && value > 0 && value < 1000000;
}

}  // namespace

// A crash here is an answer the program understands (the signal); the undefined-behaviour
// checker of a test build must not turn it into an ordinary exit of its own.
extern "C" const char* __ubsan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigfpe=0:handle_sigill=0";
}

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  unsigned long memoryMiB = 0, cpuSeconds = 0;
  if (args.size() < 6 || args[0] != "--memory-mib" || !ParseCount(args[1].c_str(), memoryMiB) ||
      args[2] != "--cpu-seconds" || !ParseCount(args[3].c_str(), cpuSeconds)) {
    std::fprintf(stderr, "usage: paramdeck-jetread --memory-mib N --cpu-seconds N (tables FILE | read FILE TABLE)\n");
    return kUsage;
  }
  const std::string& request = args[4];
  const std::string& path = args[5];
  if (!(request == "tables" && args.size() == 6) && !(request == "read" && args.size() == 7)) return kUsage;

  // The processor limit's soft end raises SIGXCPU, the hard one a second later kills.
  if (!Limit(RLIMIT_AS, memoryMiB << 20, memoryMiB << 20) || !Limit(RLIMIT_CPU, cpuSeconds, cpuSeconds + 1) ||
      !Limit(RLIMIT_CORE, 0, 0) || !Limit(RLIMIT_FSIZE, 0, 0))
    return kUsage;

  // The answer keeps the original standard output; the library's messages on standard
  // output and error go nowhere, however many there are.
  const int answerFd = ::dup(STDOUT_FILENO);
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (answerFd < 0 || nowhere < 0 || ::dup2(nowhere, STDOUT_FILENO) < 0 || ::dup2(nowhere, STDERR_FILENO) < 0)
    return kWriteFailed;
  TAnswer answer(answerFd);

  const auto reader = MakeMdbJetReader();
  if (!reader->Open(path)) {
    answer.Add(JetWireError(reader->LastError()));
  } else if (request == "tables") {
    for (const auto& name : reader->Tables()) answer.Add(JetWireTable(name));
    answer.Add(JetWireDone());
  } else {
    std::vector<TJetColumn> columns;
    bool columnsSent = false;
    auto sendColumns = [&] {
      if (columnsSent) return;
      for (const auto& c : columns) answer.Add(JetWireColumn(c));
      columnsSent = true;
    };
    const bool ok = reader->ReadTable(args[6], columns, [&](const std::vector<TJetValue>& record) {
      sendColumns();
      answer.Add(JetWireRecord(record));
    });
    sendColumns();
    answer.Add(ok ? JetWireDone() : JetWireError(reader->LastError()));
  }
  answer.Flush();
  return 0;
}
