#pragma once
// The progress dialog's behaviour without the dialog: the rotating indicator and the abort
// flag the whole-table transfer polls. The window shows Text() in its indicator label.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Timer.h"

// Shown in turn, one every kSpinnerIntervalMs: "|", "/", en dash, "\" (UTF-8).
inline constexpr std::array<std::string_view, 4> kSpinnerCharsUtf8 = {"|", "/", "\xE2\x80\x93", "\\"};
inline constexpr int kSpinnerIntervalMs = 100;

class TProgressIndicator {
 public:
  explicit TProgressIndicator(TimerFactory& timers);
  ~TProgressIndicator();
  TProgressIndicator(const TProgressIndicator&) = delete;
  TProgressIndicator& operator=(const TProgressIndicator&) = delete;

  // The dialog was shown: the indicator turns and the abort flag is cleared.
  void Shown();
  // The dialog was hidden: the indicator stops where it stands.
  void Hidden();
  // The abort button: the indicator stops and the flag is raised; the dialog stays open
  // until the running operation closes it.
  void AbortClicked();

  bool AbortRequested() const { return abortRequested_; }
  bool Turning() const;
  // The indicator's character (code page 1250); an en dash before the first turn.
  const std::string& Text() const { return text_; }
  // Raised after Text() changed.
  std::function<void()> OnTextChange;

 private:
  void Tick();

  std::unique_ptr<Timer> timer_;
  std::string text_;
  // The next character to show; kept across showings, so the indicator goes on from
  // where it stopped.
  size_t next_ = 0;
  bool abortRequested_ = false;
};
