/*
 * Converts between WallTime fields and milliseconds since 1970-01-01 using std::chrono calendar
 * types, with no time-zone adjustment.
 */
#include "platform/TimeMs.h"

#include <chrono>

using namespace std::chrono;

int64_t WallTimeToMs(const WallTime& w) {
  const sys_days first{year{w.year} / month{static_cast<unsigned>(w.month)} / 1};
  // Days are added to the first of the month, so a day past the month's end carries over: January
  // 32 becomes February 1.
  const auto t = first + days{w.day - 1} + hours{w.hour} + minutes{w.minute} + seconds{w.second} + milliseconds{w.msec};
  return duration_cast<milliseconds>(t.time_since_epoch()).count();
}

WallTime WallTimeFromMs(int64_t ms) {
  const sys_time<milliseconds> t{milliseconds{ms}};
  // floor rather than truncation keeps times before 1970 on the earlier day: -1 ms gives
  // 1969-12-31 23:59:59.999.
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<milliseconds> tod{t - day};
  WallTime w;
  w.year = static_cast<int>(ymd.year());
  w.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  w.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  w.hour = static_cast<int>(tod.hours().count());
  w.minute = static_cast<int>(tod.minutes().count());
  w.second = static_cast<int>(tod.seconds().count());
  w.msec = static_cast<int>(tod.subseconds().count());
  return w;
}
