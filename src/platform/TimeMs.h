#pragma once

#include <cstdint>

#include "platform/Clock.h"

// Times as plain milliseconds, for arithmetic that must cross midnight, month and year
// ends, or the wrap of the 32-bit tick.

// Wall-clock date and time to milliseconds since 1970-01-01 00:00 and back. Out-of-range
// days, hours and so on carry over, as in date arithmetic.
int64_t WallTimeToMs(const WallTime& w);
WallTime WallTimeFromMs(int64_t ms);

// Widens a 32-bit millisecond tick into one that never wraps: each reading that is lower
// than the one before counts one more wrap. Correct as long as it is read at least once
// every 49 days.
class WideTick {
 public:
  explicit WideTick(uint32_t first) : last_(first) {}
  uint64_t operator()(uint32_t tick) {
    if (tick < last_) wraps_ += uint64_t{1} << 32;
    last_ = tick;
    return wraps_ + tick;
  }

 private:
  uint64_t wraps_ = 0;
  uint32_t last_;
};
