/*
 * Moves the whole EEPROM between the device and an image in segments, one request per segment,
 * paced by two timers. A read (PTablaBeolvasClick, or ReadInto for another image) and a write
 * (PTablaKiirClick) both pass Begin, which refuses while running_ is set or when the segment size
 * is out of range. A timer tick sends the next segment's request and stops the timer. The
 * segment's answer stores or counts it and restarts the timer. A finished write may hand what it
 * sent to readBack_, whose end comes back through End. End clears running_ except on a refusal and
 * tells OnFinished; alive_ keeps queued answers from reaching a destroyed object.
 */
#include "deviceops/TableTransfer.h"

#include <algorithm>

#include "deviceops/ObjController.h"
#include "deviceops/ReadBack.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"
#include "platform/Timer.h"

namespace {

// With the larger EEPROM the first 10 bytes hold the device's addresses, otherwise 8.
constexpr int kAddressBytesArm = 10;
constexpr int kAddressBytes = 8;
constexpr int kSmallSegment = 16;
constexpr int kSmallReadSegments = 16;
constexpr int kArmReadSegments = 32;
constexpr int kSmallWriteBytes = 1024;
constexpr int kArmWriteBytes = 4096;

}  // namespace

int DeviceAddressBytes(bool armEeprom) { return armEeprom ? kAddressBytesArm : kAddressBytes; }

// The verify read-back's end reaches End the same way a finished or failed segment does.
TTableTransfer::TTableTransfer(TobjCont& obj, TParamModel& model, TimerFactory& timers)
    : obj_(obj),
      model_(model),
      kero_(timers.CreateTimer()),
      iro_(timers.CreateTimer()),
      readBack_(std::make_unique<TReadBack>(obj, &timers)) {
  kero_->SetInterval(kReadPaceMs);
  iro_->SetInterval(kWritePaceMs);
  kero_->OnTimeout = [this] { SzegmenskeroTimer(); };
  iro_->OnTimeout = [this] { SzegmensiroTimer(); };
  readBack_->OnFinished = [this](TOpResult r) { End(r); };
}

// Stopped first so that no tick can reach the handlers while the members go; answers still queued
// on the engine find alive_ expired with the object and do nothing.
TTableTransfer::~TTableTransfer() {
  kero_->Stop();
  iro_->Stop();
}

// Without the 1 kbyte option the settings' segment size is ignored and 16 is used.
int TTableTransfer::SegmentSize() const {
  return options_.Settings.ArmEeprom ? options_.Settings.SegmentSize : kSmallSegment;
}

bool TTableTransfer::Running() const { return running_; }

int64_t TTableTransfer::BytesRead() const { return bytesRead_; }

const TVerifyReport& TTableTransfer::LastVerify() const { return readBack_->Report(); }

bool TTableTransfer::Begin(const TDeviceOpOptions& options) {
  if (running_) return false;
  // Replaced before the size check, so SegmentSize and the refusal message use the new options
  // even when they are refused.
  options_ = options;
  return SegmentSizeUsable();
}

bool TTableTransfer::SegmentSizeUsable() {
  const int s = SegmentSize();
  if (s >= kMinSegmentSize && s <= kMaxSegmentSize) return true;
  obj_.Window().ShowMessage(Hu("Hiba: A SEGMENT_SIZE beállítás értéke (") + std::to_string(s) +
                            Hu(") érvénytelen: ") + std::to_string(kMinSegmentSize) + Hu(" és ") +
                            std::to_string(kMaxSegmentSize) +
                            Hu(" közé kell esnie. A teljes tábla átvitele nem indul el."));
  // OnFinished hears orRefused; running_ stays as Begin just found it, false.
  End(TOpResult::orRefused);
  return false;
}

void TTableTransfer::PTablaBeolvasClick(const TDeviceOpOptions& options) { StartRead(nullptr, options); }

void TTableTransfer::ReadInto(TEepromImage& image, const TDeviceOpOptions& options) { StartRead(&image, options); }

void TTableTransfer::StartRead(TEepromImage* target, const TDeviceOpOptions& options) {
  if (!Begin(options)) return;
  target_ = target;
  bytesRead_ = 0;
  // The count depends on the option alone: 16 segments of 16 bytes make 256 bytes without it, 32
  // segments of the set size with it (4096 at 128).
  SegmentCount = options_.Settings.ArmEeprom ? kArmReadSegments : kSmallReadSegments;
  SegmentIndex = 0;
  running_ = true;
  obj_.Window().DisableDeviceButtons();
  kero_->Start();
  obj_.Window().ShowProgress(std::string(), TProgressMode::pmModal, true);
}

void TTableTransfer::SzegmenskeroTimer() {
  TDeviceWindow& w = obj_.Window();
  // The abort flag is only looked at here, between segments; a request already sent finishes or
  // fails on its own. Reaching SegmentCount gives orDone, anything else orAborted.
  if (SegmentIndex == SegmentCount || w.AbortRequested()) {
    kero_->Stop();
    w.CloseProgress();
    w.EnableDeviceButtons();
    // Only a read into the model's image is decoded into the grid; ReadInto leaves both as they
    // were.
    if (!target_) model_.ImageToGrid();
    End(SegmentIndex == SegmentCount ? TOpResult::orDone : TOpResult::orAborted);
    return;
  }
  w.SetProgressLabel(std::to_string(SegmentIndex + 1) + Hu(". szegmens lekérdezése..."));
  RequestSegment(SegmentIndex);
}

void TTableTransfer::RequestSegment(int k) {
  const int s = SegmentSize();
  // Stopped before sending, so that an answer can never find it running already.
  kero_->Stop();
  std::weak_ptr<bool> alive = alive_;
  obj_.SendEepromRequest(
      EepromRequest("CSYRE", s * k, s), "ASYRE",
      [this, alive](const std::string& text) {
        if (!alive.expired()) OnSegmentReadAnswer(text);
      },
      options_.Timeouts.ReadEeprom,
      [this, alive](uint16_t) {
        if (!alive.expired()) Fail();
      });
}

void TTableTransfer::OnSegmentReadAnswer(const std::string& text) {
  obj_.MarkLinkActive();
  const std::string d = AnswerData(text);
  const int s = SegmentSize();
  // A wrong-length answer ends the read without being stored; earlier segments stay in the image
  // and in BytesRead.
  if (static_cast<int>(d.size()) != s) {
    obj_.Window().ShowMessage(Hu("Hiba történt: ") + std::to_string(s) + Hu(" helyett ") + std::to_string(d.size()) +
                              Hu(" karakter érkezett válaszul!"));
    obj_.FinishOperation();
    Fail();
    return;
  }
  (target_ ? *target_ : model_.Image).Write(static_cast<int64_t>(s) * SegmentIndex, d);
  ++SegmentIndex;
  bytesRead_ = static_cast<int64_t>(s) * SegmentIndex;
  // Restarting only here keeps one request in flight at a time.
  kero_->Start();
}

void TTableTransfer::PTablaKiirClick(const TDeviceOpOptions& options) {
  if (!Begin(options)) return;
  TDeviceWindow& w = obj_.Window();
  // Only whole segments count: 1024 / 16 gives 64 without the option, 4096 / 128 gives 32 with it.
  SegmentCount = (options_.Settings.ArmEeprom ? kArmWriteBytes : kSmallWriteBytes) / SegmentSize();
  if (options_.Settings.ArmEeprom &&
      !w.AskYesCancel(Hu("Figyelem! 1 kbyte-os EEPROM-méretet állítottál be. Biztos folytatod a kiírást?"))) {
    End(TOpResult::orRefused);
    return;
  }
  // A row that does not fit stops the conversion, not the write.
  model_.GridToImage();
  w.DisableDeviceButtons();
  SegmentIndex = 0;
  // The last verify moved sent_ out, so it is cleared before this write's ranges are collected.
  sent_.clear();
  running_ = true;
  iro_->Start();
  w.ShowProgress(std::string(), TProgressMode::pmModal, true);
}

void TTableTransfer::SzegmensiroTimer() {
  TDeviceWindow& w = obj_.Window();
  // A complete write with verification on goes to the read-back before the abort flag is checked;
  // its end arrives through readBack_'s OnFinished.
  if (SegmentIndex == SegmentCount && options_.Settings.VerifyAfterWrite) {
    iro_->Stop();
    VerifyWrite();
    return;
  }
  if (SegmentIndex == SegmentCount || w.AbortRequested()) {
    iro_->Stop();
    w.CloseProgress();
    w.EnableDeviceButtons();
    End(SegmentIndex == SegmentCount ? TOpResult::orDone : TOpResult::orAborted);
    return;
  }
  w.SetProgressLabel(std::to_string(SegmentIndex + 1) + Hu(". szegmens kiírása..."));
  WriteSegment(SegmentIndex);
}

int TTableTransfer::PreservedBytes() const {
  // Zero, so every byte from address 0 is written.
  if (!options_.Settings.PreserveAddress) return 0;
  return DeviceAddressBytes(options_.Settings.ArmEeprom);
}

// Every segment that carried bytes is read back as a read asks for it, at the read's pace;
// only the bytes sent are compared, so preserved device addresses are not.
void TTableTransfer::VerifyWrite() {
  const int s = SegmentSize();
  std::vector<TReadRequest> reads;
  for (const TWrittenRange& w : sent_) {
    // Rounds a range's start down to its segment start; consecutive ranges in one segment share
    // one read.
    const int segment = static_cast<int>(w.Address) / s * s;
    if (reads.empty() || reads.back().Address != segment) reads.push_back({segment, s});
  }
  readBack_->Start(std::move(sent_), std::move(reads), kReadPaceMs, true, options_.Timeouts.ReadEeprom, ReadBackLabel);
}

void TTableTransfer::WriteSegment(int k) {
  const int s = SegmentSize();
  const int first = s * k;
  // The device's own addresses stay as they are. A segment smaller than them would
  // otherwise let its successors write them; one that lies wholly inside them is skipped.
  const int start = std::max(first, PreservedBytes());
  iro_->Stop();
  // With 8-byte segments and 10 preserved bytes, segment 0 (bytes 0 to 7) lies wholly inside and
  // is skipped at once; segment 1 starts at 10 and sends 6 bytes.
  if (start >= first + s) {
    ++SegmentIndex;
    iro_->Start();
    return;
  }
  const std::string data = model_.Image.Read(start, first + s - start);
  sent_.push_back({start, data});
  std::weak_ptr<bool> alive = alive_;
  obj_.SendEepromRequest(
      EepromRequest("CSYWE", start, static_cast<int>(data.size()), data),
      options_.LongTimeouts ? "ASYWE" : "",
      [this, alive](const std::string& text) {
        if (!alive.expired()) OnSegmentWriteAnswer(text);
      },
      options_.Timeouts.WriteEeprom,
      [this, alive](uint16_t) {
        if (!alive.expired()) Fail();
      });
}

void TTableTransfer::OnSegmentWriteAnswer(const std::string&) {
  obj_.MarkLinkActive();
  // Any answer counts as success; its text is not looked at.
  ++SegmentIndex;
  iro_->Start();
}

// The timer stays stopped: the transfer ends here, the image keeping what it got.
void TTableTransfer::Fail() { End(TOpResult::orFailed); }

void TTableTransfer::End(TOpResult result) {
  if (result != TOpResult::orRefused) running_ = false;
  if (OnFinished) OnFinished(result);
}
