// Date codes: minutes since the start of 31 December 1969, so that code 1440
// is 1 January 1970 00:00. Every time in the program is one of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

using DateCode = uint32_t;
inline constexpr DateCode kNoLowerBound = 0;
inline constexpr DateCode kNoUpperBound = 0xFFFFFFFFu;

inline constexpr uint32_t kMinutesPerDay = 1440;
// The day of kNoUpperBound: a date that means "none" and prints as nothing.
inline constexpr uint32_t kNoDay = kNoUpperBound / kMinutesPerDay;

// The totals of one calendar day, split into the caller's slots per day.
struct DayRecord {
  int32_t* reqs;
  int32_t* pages;
  double* bytes;
  DayRecord* prev;
  DayRecord* next;
};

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

struct CalendarDay {
  unsigned day;    // 1-31
  unsigned month;  // 0-11
  unsigned year;   // full year
};

// The code of the last day and hour met. Lines come in runs from the same
// hour, so one remembered day part saves nearly all of the arithmetic.
struct DayPartCache {
  bool filled = false;
  unsigned hour = 0, day = 0, month = 0, year = 0;
  DateCode part = 0;
};

// The date of a line: -1 when the fields are no valid time in 1970-2069,
// otherwise the code goes to `code` and the result says whether it lies in
// the FROM/TO window (1) or not (0). The offset may carry into another day.
// 1 when the code lies in the FROM/TO window, else 0.
inline int in_window(DateCode code, const DateWindow& window) {
  return (code < window.from || code > window.to) ? 0 : 1;
}

int date_code_of_new_day(DateCode& code, const DateWindow& window, unsigned hour, unsigned minute, unsigned day,
                         unsigned month, unsigned year, int32_t offset, DayPartCache& cache);
// Lines come in runs of the same hour: the day and hour the cache holds
// were found valid when it took them, so only the minute is left to test.
inline int date_code_from_fields(DateCode& code, const DateWindow& window, unsigned hour, unsigned minute,
                                 unsigned day, unsigned month, unsigned year, int32_t offset, DayPartCache& cache) {
  if (cache.filled && minute <= 59 && cache.hour == hour && cache.day == day && cache.month == month &&
      cache.year == year) {
    code = cache.part + minute + static_cast<DateCode>(offset);
    return in_window(code, window);
  }
  return date_code_of_new_day(code, window, hour, minute, day, month, year, offset, cache);
}
// The same for a Unix time; 0 outside the window, 1 inside.
int date_code_from_unix(DateCode& code, const DateWindow& window, std::time_t seconds, int32_t offset);

CalendarDay date_parts_of_day(uint32_t day_number);

// A FROM/TO text, absolute or relative to `now` (local time, or UTC when
// `utc` is set): 0 with the code stored, or -1 with `code` untouched.
int parse_date_bound(std::time_t now, const char* text, DateCode& code, bool is_from, bool utc);

// The local time of `now` moved by `minutes`, rebuilt by the C library so
// that a change of daylight-saving time on the way is taken into account.
std::time_t now_adjusted(std::time_t now, int32_t minutes);

// Adds to the totals of the day and slot of `code`, creating day records
// (carved from entry_pool, `slots` per day) as needed.
void day_bucket_add(DateCode code, DateWindow& window, int32_t reqs, int32_t pages, double bytes, int slots);

// Writes `format` with its % codes filled from the two times into `buffer`,
// which must hold format_date_length(format, numeric_month) + 1 bytes.
// Nothing is written for day1 0 or kNoDay.
char* format_date(char* buffer, const char* format, uint32_t day1, unsigned hour1, unsigned minute1, uint32_t day2,
                  unsigned hour2, unsigned minute2, bool numeric_month);
std::size_t format_date_length(const char* format, bool numeric_month);
char* format_date_code(char* buffer, const char* format, DateCode code, bool numeric_month);
