#pragma once

#include <functional>
#include <memory>
#include <string>

#include "deviceops/ProgramSettings.h"
#include "deviceops/SingleParam.h"

class TimerFactory;
class Timer;

// "Teljes olvasás" and "Teljes kiírás": the whole EEPROM moved in fixed-size segments, one
// request per segment. A segment's request goes out on a tick of its pacing timer, which
// then stops until the segment's answer starts it again; the abort flag of the progress
// dialog is looked at on the ticks only.
class TTableTransfer {
 public:
  static constexpr int kReadPaceMs = 100;
  static constexpr int kWritePaceMs = 300;
  // Requests and answers carry at most 255 bytes and the image has 4097: segment sizes
  // beyond this range overrun one or the other.
  static constexpr int kMinSegmentSize = 1;
  static constexpr int kMaxSegmentSize = 128;

  // The options (the 1 kbyte option, address preservation and the segment size read at
  // start-up) are read at every use, so the owner keeps them current.
  TTableTransfer(TobjCont& obj, TParamModel& model, TimerFactory& timers, const TProgramSettings& options);
  ~TTableTransfer();
  TTableTransfer(const TTableTransfer&) = delete;
  TTableTransfer& operator=(const TTableTransfer&) = delete;

  int SegmentSize() const;
  int SegmentIndex = 0;
  int SegmentCount = 0;

  void PTablaBeolvasClick();
  void PTablaKiirClick();
  bool Running() const;

  void RequestSegment(int k);
  void WriteSegment(int k);

  // After the transfer has ended, or was refused before it began; skipped when empty.
  std::function<void(TOpResult)> OnFinished;

  // The pacing timers, read and write.
  Timer& Szegmenskero() { return *kero_; }
  Timer& Szegmensiro() { return *iro_; }

 private:
  bool SegmentSizeUsable();
  void SzegmenskeroTimer();
  void SzegmensiroTimer();
  void OnSegmentReadAnswer(const std::string& text);
  void OnSegmentWriteAnswer(const std::string& text);
  int PreservedBytes() const;
  void Fail();
  void End(TOpResult result);

  TobjCont& obj_;
  TParamModel& model_;
  const TProgramSettings& options_;
  std::unique_ptr<Timer> kero_;
  std::unique_ptr<Timer> iro_;
  bool running_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
