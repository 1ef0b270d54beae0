#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "deviceops/DeviceOpOptions.h"
#include "deviceops/ReadBack.h"
#include "deviceops/SingleParam.h"

class TimerFactory;
class Timer;
struct TEepromImage;

// The bytes at the start of the EEPROM that hold the device's own addresses (the rows the
// grid marks red): 10 with the 1 kbyte option on, otherwise 8.
int DeviceAddressBytes(bool armEeprom);

// "Teljes olvasás" and "Teljes kiírás": the whole EEPROM moved in fixed-size segments, one
// request per segment. A segment's request goes out on a tick of its pacing timer, which
// then stops until the segment's answer starts it again; the abort flag of the progress
// dialog is looked at on the ticks only. With VERIFY_AFTER_WRITE on, a finished write is read
// back segment by segment, as a read asks for them, and compared with what was sent.
// A start takes the options (the 1 kbyte option, address preservation, the segment size,
// the timeouts) the transfer runs with to its end; a start while one runs does nothing.
class TTableTransfer {
 public:
  static constexpr int kReadPaceMs = 100;
  static constexpr int kWritePaceMs = 300;
  // Requests and answers carry at most 255 bytes and the image has 4097: segment sizes
  // beyond this range overrun one or the other.
  static constexpr int kMinSegmentSize = 1;
  static constexpr int kMaxSegmentSize = 128;

  TTableTransfer(TobjCont& obj, TParamModel& model, TimerFactory& timers);
  ~TTableTransfer();
  TTableTransfer(const TTableTransfer&) = delete;
  TTableTransfer& operator=(const TTableTransfer&) = delete;

  // Of the running transfer, or of the last one started.
  int SegmentSize() const;
  int SegmentIndex = 0;
  int SegmentCount = 0;

  void PTablaBeolvasClick(const TDeviceOpOptions& options);
  void PTablaKiirClick(const TDeviceOpOptions& options);
  // "Teljes olvasás" into another image: the same requests, pacing, labels, abort and end,
  // but the segments go into `image` (which must outlive the read) and neither the model's
  // image nor the grid changes.
  void ReadInto(TEepromImage& image, const TDeviceOpOptions& options);
  bool Running() const;
  // After a read: the bytes [0, BytesRead()) were filled from the device.
  int64_t BytesRead() const;
  // What the last write's read-back found (Ran is false when none ran).
  const TVerifyReport& LastVerify() const;

  void RequestSegment(int k);
  void WriteSegment(int k);

  // After the transfer has ended, or was refused before it began; skipped when empty.
  std::function<void(TOpResult)> OnFinished;

  // The pacing timers, read and write.
  Timer& Szegmenskero() { return *kero_; }
  Timer& Szegmensiro() { return *iro_; }

 private:
  // False when a transfer runs, or (after saying so) when the options' segment size is
  // unusable; otherwise the options are the transfer's.
  bool Begin(const TDeviceOpOptions& options);
  bool SegmentSizeUsable();
  void SzegmenskeroTimer();
  void SzegmensiroTimer();
  void OnSegmentReadAnswer(const std::string& text);
  void OnSegmentWriteAnswer(const std::string& text);
  void StartRead(TEepromImage* target, const TDeviceOpOptions& options);
  void VerifyWrite();
  int PreservedBytes() const;
  void Fail();
  void End(TOpResult result);

  TobjCont& obj_;
  TParamModel& model_;
  TDeviceOpOptions options_;
  std::unique_ptr<Timer> kero_;
  std::unique_ptr<Timer> iro_;
  std::unique_ptr<TReadBack> readBack_;
  // Where a read stores its segments; the model's image (then decoded) when null.
  TEepromImage* target_ = nullptr;
  int64_t bytesRead_ = 0;
  // What the running write sent, segment by segment.
  std::vector<TWrittenRange> sent_;
  bool running_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
