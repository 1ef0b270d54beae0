#pragma once
// "Kiírás után visszaolvasás és ellenőrzés": what a write sent is read back with the
// requests a read uses and compared byte for byte. A device that acknowledged and answered
// a write it did not store is found here.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "deviceops/SingleParam.h"

class TobjCont;
class Timer;
class TimerFactory;

// Bytes a write sent, from an address on.
struct TWrittenRange {
  int64_t Address = 0;
  std::string Bytes;
};

// One read request ("CSYRE" address size).
struct TReadRequest {
  int Address = 0;
  int Size = 0;
};

// A run of consecutive written bytes that read back otherwise.
struct TVerifyMismatch {
  int Address = 0;
  std::string Written;
  std::string ReadBack;
};

struct TVerifyReport {
  bool Ran = false;        // a read-back began
  bool Completed = false;  // every read answered with the bytes asked for
  int BytesCompared = 0;
  std::vector<TVerifyMismatch> Mismatches;
  bool Passed() const { return Ran && Completed && Mismatches.empty(); }
};

// Compares one read's answer with what was written: every written byte in
// [address, address + size of readBack) that came back otherwise, in runs. Where ranges
// overlap the later one counts, as the device ends up holding it. `compared` (when given)
// grows by the number of written bytes the read covered.
std::vector<TVerifyMismatch> CompareReadBack(const std::vector<TWrittenRange>& written, int address,
                                             const std::string& readBack, int* compared = nullptr);

// The message shown for mismatches (code page 1250): one line per mismatch with its address,
// the written and the read-back bytes in hex, at most kShownMismatches of them and then how
// many more there are (the report keeps them all).
std::string VerifyMismatchMessage(const std::vector<TVerifyMismatch>& mismatches);
inline constexpr int kShownMismatches = 40;

// Runs the read requests one after the other, within a device operation that is already
// under way (the buttons disabled, the progress dialog up): each through the controller
// with the operation's EEPROM read timeout and "ASYRE" as a read sends it, paced like a
// whole read when a pace is given. At the end it shows the mismatches, if any, ends the operation through
// FinishOperation, and reports: done when everything read back as written, failed on a
// mismatch or a failed read (whose message has been shown), aborted when the progress
// dialog's abort flag was seen before a request (abortable runs only).
class TReadBack {
 public:
  // `timers` paces the requests; without it each goes out as soon as the previous answered.
  TReadBack(TobjCont& obj, TimerFactory* timers);
  ~TReadBack();
  TReadBack(const TReadBack&) = delete;
  TReadBack& operator=(const TReadBack&) = delete;

  // `label(k, n)` is the progress label for the k-th of n requests (k from 1).
  void Start(std::vector<TWrittenRange> written, std::vector<TReadRequest> reads, int paceMs, bool abortable,
             int readTimeoutMs, std::function<std::string(int k, int n)> label);
  bool Running() const { return running_; }
  const TVerifyReport& Report() const { return report_; }

  std::function<void(TOpResult)> OnFinished;

 private:
  void Next();
  void OnAnswer(const std::string& text);
  void End(TOpResult result);

  TobjCont& obj_;
  std::unique_ptr<Timer> pace_;
  std::vector<TWrittenRange> written_;
  std::vector<TReadRequest> reads_;
  std::function<std::string(int, int)> label_;
  size_t index_ = 0;
  int readTimeoutMs_ = 0;
  bool abortable_ = false;
  bool paced_ = false;
  bool running_ = false;
  TVerifyReport report_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The read-back label: "Visszaolvasás és ellenőrzés: k / n".
std::string ReadBackLabel(int k, int n);
