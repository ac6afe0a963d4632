// Date codes: minutes since the start of 31 December 1969, so that code 1440
// is 1 January 1970 00:00. Every time in the program is one of these.
#pragma once

#include <cstdint>

using DateCode = uint32_t;
inline constexpr DateCode kNoLowerBound = 0;
inline constexpr DateCode kNoUpperBound = 0xFFFFFFFFu;

struct DayRecord;

// The FROM/TO window, the last-seven-days window, the run's earliest and
// latest times and the per-day totals.
struct DateWindow {
  DateCode from = kNoLowerBound;
  DateCode to = kNoUpperBound;
  DateCode week_from = 0;
  DateCode week_to = 0;
  DateCode first_seen = kNoUpperBound;
  DateCode last_seen = 0;
  uint32_t day_first = 0;
  uint32_t day_last = 0;
  uint32_t day_current = 0;
  DayRecord* day_head = nullptr;
  DayRecord* day_tail = nullptr;
  DayRecord* day_cur = nullptr;
};
