/*
 * One timer turns the indicator: Shown starts it and clears the abort flag, each tick advances the
 * character and notifies, and Hidden and AbortClicked stop it.
 */
#include "deviceops/ProgressIndicator.h"

#include "platform/Cp1250.h"

TProgressIndicator::TProgressIndicator(TimerFactory& timers)
    : timer_(timers.CreateTimer()), text_(Hu(kSpinnerCharsUtf8[2])) {
  timer_->SetInterval(kSpinnerIntervalMs);
  timer_->OnTimeout = [this] { Tick(); };
}

TProgressIndicator::~TProgressIndicator() = default;

void TProgressIndicator::Shown() {
  timer_->Start();
  abortRequested_ = false;
}

void TProgressIndicator::Hidden() { timer_->Stop(); }

void TProgressIndicator::AbortClicked() {
  timer_->Stop();
  abortRequested_ = true;
}

bool TProgressIndicator::Turning() const { return timer_->IsActive(); }

void TProgressIndicator::Tick() {
  text_ = Hu(kSpinnerCharsUtf8[next_]);
  next_ = (next_ + 1) % kSpinnerCharsUtf8.size();
  if (OnTextChange) OnTextChange();
}
