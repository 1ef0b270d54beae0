/*
 * Compares the bytes a write sent with what reads return, and runs a read-back as a chain of
 * asynchronous requests. Start resets the report and either arms the pace timer or calls Next at
 * once. Next checks the abort flag, finishes when every request is done, or sends the current one.
 * OnAnswer checks the answer's length, adds its mismatches to the report and advances; End clears
 * the running flag and reports through OnFinished. The alive_ token makes callbacks that arrive
 * after destruction do nothing.
 */
#include "deviceops/ReadBack.h"

#include <array>
#include <optional>

#include "deviceops/ObjController.h"
#include "params/EepromImage.h"
#include "platform/Cp1250.h"
#include "platform/Hex.h"
#include "platform/Timer.h"

std::vector<TVerifyMismatch> CompareReadBack(const std::vector<TWrittenRange>& written, int address,
                                             const std::string& readBack, int* compared) {
  // What the device should hold at each byte of the read, the last write of a byte winning.
  const int n = static_cast<int>(readBack.size());
  // Bytes of the read that no write covers stay empty; they are neither counted nor compared.
  std::vector<std::optional<char>> expected(static_cast<size_t>(n));
  for (const TWrittenRange& w : written) {
    // Each range is clipped to the read's window, in 64 bits so that address plus size cannot
    // overflow. Example: a write of 4 bytes at 10 and a read of 6 at 12 give a from 12 to 13,
    // filling expected[0..1] from Bytes[2..3]. A later range overwrites an earlier one.
    const int64_t from = std::max<int64_t>(w.Address, address);
    const int64_t to = std::min<int64_t>(w.Address + static_cast<int64_t>(w.Bytes.size()), int64_t{address} + n);
    for (int64_t a = from; a < to; ++a) expected[static_cast<size_t>(a - address)] = w.Bytes[static_cast<size_t>(a - w.Address)];
  }
  std::vector<TVerifyMismatch> out;
  // A run breaks at an uncovered byte or a matching one, so each mismatch is a maximal stretch of
  // consecutive covered bytes that differ.
  bool inRun = false;
  for (int i = 0; i < n; ++i) {
    if (!expected[i]) {
      inRun = false;
      continue;
    }
    if (compared) ++*compared;
    if (*expected[i] == readBack[i]) {
      inRun = false;
      continue;
    }
    // A new mismatch starts at this byte's address; inside a run the byte only extends the last
    // one.
    if (!inRun) out.push_back({address + i, {}, {}});
    out.back().Written.push_back(*expected[i]);
    out.back().ReadBack.push_back(readBack[i]);
    inRun = true;
  }
  return out;
}

std::string VerifyMismatchMessage(const std::vector<TVerifyMismatch>& mismatches) {
  std::string text = Hu("Ellenőrzési hiba: a visszaolvasott bájtok ") + std::to_string(mismatches.size()) +
                     Hu(" helyen eltérnek a kiírtaktól:");
  const size_t shown = std::min(mismatches.size(), static_cast<size_t>(kShownMismatches));
  for (size_t i = 0; i < shown; ++i) {
    const TVerifyMismatch& m = mismatches[i];
    text += Hu("\nCím: ") + std::to_string(m.Address) + Hu(" – kiírva: ") + FormatHex(m.Written) +
            Hu(", visszaolvasva: ") + FormatHex(m.ReadBack);
  }
  if (shown < mismatches.size())
    text += Hu("\n... és további ") + std::to_string(mismatches.size() - shown) + Hu(" eltérés.");
  return text;
}

std::string ReadBackLabel(int k, int n) {
  return Hu("Visszaolvasás és ellenőrzés: ") + std::to_string(k) + " / " + std::to_string(n);
}

TReadBack::TReadBack(TobjCont& obj, TimerFactory* timers) : obj_(obj) {
  if (timers) {
    pace_ = timers->CreateTimer();
    // The timer is stopped before Next and restarted by OnAnswer, so each request waits one
    // interval after the previous answer.
    pace_->OnTimeout = [this] {
      pace_->Stop();
      Next();
    };
  }
}

TReadBack::~TReadBack() {
  if (pace_) pace_->Stop();
}

void TReadBack::Start(std::vector<TWrittenRange> written, std::vector<TReadRequest> reads, int paceMs,
                      bool abortable, int readTimeoutMs, std::function<std::string(int, int)> label) {
  written_ = std::move(written);
  readTimeoutMs_ = readTimeoutMs;
  reads_ = std::move(reads);
  label_ = std::move(label);
  abortable_ = abortable;
  index_ = 0;
  report_ = TVerifyReport{};
  report_.Ran = true;
  running_ = true;
  // Pacing needs both a timer and a positive interval; otherwise each request is sent as soon as
  // the previous one answered.
  paced_ = pace_ && paceMs > 0;
  if (paced_) {
    pace_->SetInterval(static_cast<uint32_t>(paceMs));
    pace_->Start();
  } else {
    Next();
  }
}

void TReadBack::Next() {
  TDeviceWindow& w = obj_.Window();
  // The flag is looked at only between requests; a request already sent runs to its answer.
  if (abortable_ && w.AbortRequested()) {
    obj_.FinishOperation();
    End(TOpResult::orAborted);
    return;
  }
  // With no reads at all, this completes at once and reports done.
  if (index_ == reads_.size()) {
    report_.Completed = true;
    if (!report_.Mismatches.empty()) w.ShowMessage(VerifyMismatchMessage(report_.Mismatches));
    obj_.FinishOperation();
    End(report_.Mismatches.empty() ? TOpResult::orDone : TOpResult::orFailed);
    return;
  }
  const TReadRequest& r = reads_[index_];
  if (label_) w.SetProgressLabel(label_(static_cast<int>(index_) + 1, static_cast<int>(reads_.size())));
  // The callbacks hold only a weak reference, so an answer or a timeout after destruction is
  // dropped.
  std::weak_ptr<bool> alive = alive_;
  obj_.SendEepromRequest(
      EepromRequest("CSYRE", r.Address, r.Size), "ASYRE",
      [this, alive](const std::string& text) {
        if (!alive.expired()) OnAnswer(text);
      },
      readTimeoutMs_,
      [this, alive](uint16_t) {
        if (!alive.expired()) End(TOpResult::orFailed);
      });
}

void TReadBack::OnAnswer(const std::string& text) {
  obj_.MarkLinkActive();
  const TReadRequest& r = reads_[index_];
  const std::string d = AnswerData(text);
  // An answer of another length is a failed read rather than a mismatch: Completed stays false and
  // the run ends.
  if (static_cast<int>(d.size()) != r.Size) {
    obj_.Window().ShowMessage(Hu("Hiba történt: ") + std::to_string(r.Size) + Hu(" helyett ") +
                              std::to_string(d.size()) + Hu(" karakter érkezett válaszul!"));
    obj_.FinishOperation();
    End(TOpResult::orFailed);
    return;
  }
  // BytesCompared grows here with the covered bytes of each answered read.
  auto found = CompareReadBack(written_, r.Address, d, &report_.BytesCompared);
  report_.Mismatches.insert(report_.Mismatches.end(), found.begin(), found.end());
  ++index_;
  if (paced_)
    pace_->Start();
  else
    Next();
}

void TReadBack::End(TOpResult result) {
  running_ = false;
  if (pace_) pace_->Stop();
  if (OnFinished) OnFinished(result);
}
