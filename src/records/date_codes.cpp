/*
 * Turns calendar fields, Unix times and typed date bounds into minute codes, turns codes back into
 * text, and keeps totals per day. Both directions rest on the same day count: day_number goes from
 * a date to a day, date_parts_of_day goes back. A typed bound is read left to right into
 * BoundFields, carried into range by normalise, and only then becomes a code. The daily totals
 * form a doubly linked list in DateWindow with one record for each day between the first and last
 * met, so a difference of day numbers is also a number of links to follow.
 */
#include "records/date_codes.h"

#include <cstring>

#include "base/ascii.h"
#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "platform/platform.h"

namespace {

// Indexed by month 0-11 for a common year; month_length and the leap adjustments add the 29th of
// February.
constexpr unsigned kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr unsigned kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Day 1 (1 January 1970) was a Thursday.
constexpr const char* kWeekdayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Added to a day number before taking it modulo 7: day 1 gives (1 + 3) % 7 = 4, which is "Thu" in
// the table.
constexpr int kFirstWeekday = 3;

constexpr unsigned kFirstLineYear = 1970;
constexpr unsigned kLastLineYear = 2069;
constexpr int64_t kDayOfYearZero = 719050;  // 365 * 1970: puts 1 January 1970 at day 1
// A relative day beyond this lies outside every date code; refusing it keeps
// the month-by-month normalisation short.
constexpr long kLargestRelativeDay = 3000000;

// The plain four-year rule is enough for 1970-2069, because 2000 was a leap year; 1900 and 2100,
// where it fails, lie outside.
bool is_leap(int year) { return year % 4 == 0; }

int month_length(int month, int year) {
  return static_cast<int>(kMonthLength[month]) + (month == 1 && is_leap(year) ? 1 : 0);
}

// Days from the epoch to (day, month, year); day 0 is the last day of the
// month before. No range check: callers validate or accept what comes out.
int64_t day_number(int64_t day, int month, int year) {
  // (year - 1968) / 4 already counts the leap day of a leap year from 1 January on, so January and
  // February take it back. For 1 January 1972 the sum is 730 + 1 + 0 + 1 - 1 = 731, two common
  // years after day 1.
  int64_t leap_adjust = (is_leap(year) && month < 2) ? 1 : 0;
  return 365 * static_cast<int64_t>(year) + (year - 1968) / 4 + kDaysBeforeMonth[month] + day - leap_adjust -
         kDayOfYearZero;
}

// ---- FROM/TO texts ----

int two_digits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// A sign followed by exactly two digits: `current` moved by that amount.
bool read_relative_pair(const char*& p, int current, int& out) {
  if ((*p != '+' && *p != '-') || !is_digit(p[1]) || !is_digit(p[2])) return false;
  int amount = two_digits(p + 1);
  out = (*p == '-') ? current - amount : current + amount;
  p += 3;
  return true;
}

// All the digits at p, saturating so that a long run cannot overflow.
long read_number(const char*& p) {
  // Digits past the limit are still consumed but no longer added. The value stays below about 30
  // million, which fits a 32-bit long, and still exceeds the limit, so callers can refuse it.
  long value = 0;
  for (; is_digit(*p); ++p) {
    if (value <= kLargestRelativeDay) value = value * 10 + (*p - '0');
  }
  return value;
}

// The month counts from 0 and the year is the full year. Relative input can leave the day, hour
// and minute out of range until normalise has run.
struct BoundFields {
  int year, month, day, hour, minute;
};

bool parse_year(const char*& p, const std::tm& now, BoundFields& f) {
  // Two digits pick the year within 1970-2069: "70" gives 1970, while "69" first gives 1969 and is
  // moved to 2069.
  if (is_digit(p[0]) && is_digit(p[1])) {
    f.year = 1900 + two_digits(p);
    if (f.year < 1970) f.year += 100;
    p += 2;
    return true;
  }
  return read_relative_pair(p, now.tm_year + 1900, f.year);
}

// Must run after parse_year, since a relative month may change the year: "-01" in January gives
// month -1, which becomes 11 (December) with the year one lower.
bool parse_month(const char*& p, const std::tm& now, BoundFields& f) {
  if (is_digit(p[0]) && is_digit(p[1])) {
    int month = two_digits(p);
    if (month < 1 || month > 12) return false;
    f.month = month - 1;
    p += 2;
  } else if (!read_relative_pair(p, now.tm_mon, f.month)) {
    return false;
  }
  while (f.month < 0) {
    f.month += 12;
    --f.year;
  }
  while (f.month > 11) {
    f.month -= 12;
    ++f.year;
  }
  return true;
}

bool parse_day(const char*& p, const std::tm& now, BoundFields& f) {
  if (is_digit(p[0]) && is_digit(p[1])) {
    // All the digits are taken, not just two, so "311" is refused as a day instead of being read
    // as 31 with a stray 1.
    long day = read_number(p);
    if (day < 1 || day > 31) return false;
    f.day = static_cast<int>(day);
    // A day past the end of the month is cut to its last day, so 31 works for any month; this is
    // why year and month must be settled first.
    if (f.day > month_length(f.month, f.year)) f.day = month_length(f.month, f.year);
    return true;
  }
  if ((*p != '+' && *p != '-') || !is_digit(p[1]) || !is_digit(p[2])) return false;
  bool back = *p == '-';
  ++p;
  long amount = read_number(p);
  if (amount > kLargestRelativeDay) return false;
  // Counted from today's day of the month but placed in the month already parsed, so the result
  // may be negative or far beyond the month's end; normalise carries it over.
  f.day = now.tm_mday + static_cast<int>(back ? -amount : amount);
  return true;
}

// Only an absolute value is checked against `largest`. A relative one may leave the range, such as
// minute 10 with "-15" giving -5, and is carried by normalise.
bool parse_clock_field(const char*& p, int current, int largest, int& out) {
  if (is_digit(p[0]) && is_digit(p[1])) {
    out = two_digits(p);
    p += 2;
    return out <= largest;
  }
  return read_relative_pair(p, current, out);
}

bool parse_time_of_day(const char*& p, const std::tm& now, bool is_from, BoundFields& f) {
  if (*p == ':') {
    ++p;
    return parse_clock_field(p, now.tm_hour, 23, f.hour) && parse_clock_field(p, now.tm_min, 59, f.minute);
  }
  // The floor commands end a date with their criterion letter.
  if (*p == '\0' || *p == 'd' || *p == 'D' || *p == 'e' || *p == 'E') {
    // A date without a time covers the whole day: a FROM bound starts at 00:00 and a TO bound ends
    // at 23:59.
    f.hour = is_from ? 0 : 23;
    f.minute = is_from ? 0 : 59;
    return true;
  }
  return false;
}

// Moves by one month only; a direction other than -1 or +1 would not wrap correctly.
void step_month(BoundFields& f, int direction) {
  f.month += direction;
  if (f.month < 0) {
    f.month = 11;
    --f.year;
  } else if (f.month > 11) {
    f.month = 0;
    ++f.year;
  }
}

// Carries every field into range; a day of 0 is left for day_number, which
// reads it as the last day of the month before.
void normalise(BoundFields& f) {
  // Minutes go first, then hours, then days, because each step can push the next larger field out
  // of range.
  while (f.minute < 0) {
    f.minute += 60;
    --f.hour;
  }
  while (f.minute > 59) {
    f.minute -= 60;
    ++f.hour;
  }
  while (f.hour < 0) {
    f.hour += 24;
    --f.day;
  }
  while (f.hour > 23) {
    f.hour -= 24;
    ++f.day;
  }
  while (f.day < 0) {
    // Going back, the month changes before its length is added: day -5 of March in a common year
    // becomes -5 + 28 = 23 February. Going forward, the length of the month being left is
    // subtracted before the step.
    step_month(f, -1);
    f.day += month_length(f.month, f.year);
  }
  while (f.day > month_length(f.month, f.year)) {
    f.day -= month_length(f.month, f.year);
    step_month(f, +1);
  }
}

// ---- day buckets ----

DayRecord* new_day_record(int slots) {
  std::size_t n = static_cast<std::size_t>(slots);
  // One carve: the record, then its doubles (kept 8-aligned), then the counters.
  std::size_t size = sizeof(DayRecord) + n * (sizeof(double) + 2 * sizeof(int32_t));
  char* block = static_cast<char*>(pool_carve(entry_pool, size));
  // Zeroing clears the totals and also the prev and next links, which the list code relies on at
  // both ends.
  std::memset(block, 0, size);
  auto* record = reinterpret_cast<DayRecord*>(block);
  record->bytes = reinterpret_cast<double*>(block + sizeof(DayRecord));
  record->reqs = reinterpret_cast<int32_t*>(record->bytes + n);
  record->pages = record->reqs + n;
  return record;
}

// Adds empty days after the tail, which must exist; a count of 0 changes nothing. Days without
// traffic get records too, which keeps the list free of gaps.
void append_days(DateWindow& w, uint32_t count, int slots) {
  for (uint32_t i = 0; i < count; ++i) {
    DayRecord* record = new_day_record(slots);
    record->prev = w.day_tail;
    w.day_tail->next = record;
    w.day_tail = record;
  }
}

void prepend_days(DateWindow& w, uint32_t count, int slots) {
  for (uint32_t i = 0; i < count; ++i) {
    DayRecord* record = new_day_record(slots);
    record->next = w.day_head;
    w.day_head->prev = record;
    w.day_head = record;
  }
}

// Does not test for the end of the list, so the caller must keep `steps` within the days already
// recorded.
DayRecord* walk_forward(DayRecord* from, uint32_t steps) {
  for (uint32_t i = 0; i < steps; ++i) from = from->next;
  return from;
}

// ---- date formatting ----

struct FormatTimes {
  CalendarDay date1;
  CalendarDay date2;
  uint32_t day1;
  unsigned hour1, minute1, hour2, minute2;
  bool numeric_month;
};

// Each writer produces exactly the row's length, whatever its input, so that
// the caller's buffer from format_date_length is never overrun.
char* put_number(char* out, unsigned value, bool zero_padded) {
  // Only the last two digits are written, so 1999 gives "99" and the output is two characters for
  // any value.
  value %= 100;
  out[0] = (value < 10) ? (zero_padded ? '0' : ' ') : static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

char* put_text(char* out, const char* text) {
  std::size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

// Hours 0, 12 and 24 all show as 12; am_pm treats 24 as midnight, so it reads "am".
unsigned twelve_hour(unsigned hour) { return (hour % 12 == 0) ? 12 : hour % 12; }
const char* am_pm(unsigned hour) { return (hour < 12 || hour == 24) ? "am" : "pm"; }

using DateWriter = char* (*)(char* out, const FormatTimes& t);

// `length` must equal what `write` produces, since format_date_length adds up the lengths to size
// the buffer that the writers fill.
struct DateFormatCode {
  char code;
  uint8_t length;
  bool numeric_only;  // written (and counted) only with the numeric-month flag
  DateWriter write;
};

const DateFormatCode kDateFormatCodes[] = {
    {'d', 2, false, [](char* o, const FormatTimes& t) { return put_number(o, t.date1.day, false); }},
    {'D', 2, false, [](char* o, const FormatTimes& t) { return put_number(o, t.date1.day, true); }},
    {'m', 3, false, [](char* o, const FormatTimes& t) { return put_text(o, kMonthNames[t.date1.month]); }},
    {'l', 3, false, [](char* o, const FormatTimes& t) { return put_text(o, kMonthNames[t.date2.month]); }},
    {'M', 2, true, [](char* o, const FormatTimes& t) { return put_number(o, t.date1.month + 1, true); }},
    {'L', 2, true, [](char* o, const FormatTimes& t) { return put_number(o, t.date2.month + 1, true); }},
    {'y', 2, false, [](char* o, const FormatTimes& t) { return put_number(o, t.date1.year, true); }},
    {'Y', 4, false,
     [](char* o, const FormatTimes& t) {
       unsigned year = t.date1.year % 10000;
       // Two halves of two digits: 2024 writes 20, then put_number reduces 2024 to 24.
       return put_number(put_number(o, year / 100, true), year, true);
     }},
    {'H', 2, false, [](char* o, const FormatTimes& t) { return put_number(o, t.hour1, true); }},
    {'h', 2, false, [](char* o, const FormatTimes& t) { return put_number(o, t.hour1, false); }},
    {'I', 2, false, [](char* o, const FormatTimes& t) { return put_number(o, t.hour2, true); }},
    {'i', 2, false, [](char* o, const FormatTimes& t) { return put_number(o, t.hour2, false); }},
    {'j', 2, false, [](char* o, const FormatTimes& t) { return put_number(o, twelve_hour(t.hour1), false); }},
    {'k', 2, false, [](char* o, const FormatTimes& t) { return put_number(o, twelve_hour(t.hour2), false); }},
    {'a', 2, false, [](char* o, const FormatTimes& t) { return put_text(o, am_pm(t.hour1)); }},
    {'b', 2, false, [](char* o, const FormatTimes& t) { return put_text(o, am_pm(t.hour2)); }},
    {'n', 2, false, [](char* o, const FormatTimes& t) { return put_number(o, t.minute1, true); }},
    {'o', 2, false, [](char* o, const FormatTimes& t) { return put_number(o, t.minute2, true); }},
    {'q', 1, false,
     [](char* o, const FormatTimes& t) {
       *o = static_cast<char>('1' + t.date1.month / 3);
       return o + 1;
     }},
    {'w', 3, false,
     [](char* o, const FormatTimes& t) { return put_text(o, kWeekdayNames[(t.day1 + kFirstWeekday) % 7]); }},
    {'x', 1, false, [](char* o, const FormatTimes&) { return put_text(o, "-"); }},
    {'%', 1, false, [](char* o, const FormatTimes&) { return put_text(o, "%"); }},
};

const DateFormatCode* find_format_code(char code) {
  for (const DateFormatCode& row : kDateFormatCodes) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

}  // namespace

int date_code_of_new_day(DateCode& code, const DateWindow& window, unsigned hour, unsigned minute, unsigned day,
                         unsigned month, unsigned year, int32_t offset, DayPartCache& cache) {
  // The month is tested first because month_length uses it as an array index. Nothing enters the
  // cache before passing these tests, which is what lets date_code_from_fields skip them on a hit.
  if (month > 11 || hour > 23 || minute > 59 || day == 0 || year < kFirstLineYear || year > kLastLineYear ||
      day > static_cast<unsigned>(month_length(static_cast<int>(month), static_cast<int>(year))))
    return -1;
  if (!cache.filled || cache.hour != hour || cache.day != day || cache.month != month || cache.year != year) {
    int64_t days = day_number(day, static_cast<int>(month), static_cast<int>(year));
    cache = DayPartCache{true, hour, day, month, year, static_cast<DateCode>(days * 1440 + hour * 60)};
  }
  // The cached part leaves out the minute and the offset, so both may differ between lines of one
  // hour. A negative offset works through unsigned wrap-around: 1440 with -60 gives 1380.
  code = cache.part + minute + static_cast<DateCode>(offset);
  return in_window(code, window);
}

int date_code_from_unix(DateCode& code, const DateWindow& window, std::time_t seconds, int32_t offset) {
  // Unix time starts one day later than the codes do, so second 0 becomes code 1440.
  code = static_cast<DateCode>(seconds / 60) + kMinutesPerDay + static_cast<DateCode>(offset);
  return in_window(code, window);
}

CalendarDay date_parts_of_day(uint32_t day_number) {
  // Shifts the count to start at 1 January 1969, so that each block of 1461 days holds three
  // common years followed by the leap year. Day 1 becomes 365, which gives year 1970 and day of
  // year 0.
  uint32_t d = day_number + 364;
  uint32_t r = d % 1461;
  uint32_t year = 1969 + 4 * (d / 1461) + (r / 365 < 3 ? r / 365 : 3);
  // The 366th day of the leap year: r / 365 is 4 here, hence the cap at 3 above, and r % 365 would
  // be 0 and read as 1 January.
  if (r == 1460) return CalendarDay{31, 11, year};
  uint32_t day_of_year = r % 365;
  uint32_t leap_adjust = is_leap(static_cast<int>(year)) ? 1 : 0;
  unsigned month = 0;
  // Keeps the last month that starts on or before the day. Day of year 59 in a common year gives
  // March, and 59 - 59 + 1 makes it the 1st.
  for (unsigned m = 1; m < 12; ++m) {
    uint32_t before = kDaysBeforeMonth[m] + (m >= 2 ? leap_adjust : 0);
    if (before <= day_of_year) month = m;
  }
  uint32_t before = kDaysBeforeMonth[month] + (month >= 2 ? leap_adjust : 0);
  return CalendarDay{day_of_year - before + 1, month, year};
}

int parse_date_bound(std::time_t now, const char* text, DateCode& code, bool is_from, bool utc) {
  std::tm current{};
  if (utc) {
    const std::tm* broken = std::gmtime(&now);
    if (broken != nullptr) current = *broken;
  } else {
    current = platform::local_time(now);
  }
  BoundFields f{};
  const char* p = text;
  // The order matters: all four share `p`, and each starts where the one before stopped. The first
  // failure ends the parse before `code` is written.
  if (!parse_year(p, current, f) || !parse_month(p, current, f) || !parse_day(p, current, f) ||
      !parse_time_of_day(p, current, is_from, f))
    return -1;
  normalise(f);
  int64_t minutes = day_number(f.day, f.month, f.year) * 1440 + f.hour * 60 + f.minute;
  // With `utc` the result counts from 1 January 1970 itself, so midnight of that day gives 0
  // instead of 1440.
  if (utc) minutes -= kMinutesPerDay;
  code = static_cast<DateCode>(minutes);
  return 0;
}

std::time_t now_adjusted(std::time_t now, int32_t minutes) {
  if (minutes == 0) return now;
  std::tm local = platform::local_time(now);
  // The minutes may go far outside 0-59 here; mktime carries them into hours, days and beyond.
  local.tm_min += minutes;
  local.tm_isdst = -1;  // let the C library decide for the new time
  return std::mktime(&local);
}

namespace {

// Adding as unsigned avoids signed overflow, which is undefined: 2147483647 + 1 comes out as
// -2147483648.
int32_t wrapping_sum(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

// `slots` must stay the same for one window, because existing records have room only for the count
// they were created with.
void day_bucket_add(DateCode code, DateWindow& w, int32_t reqs, int32_t pages, double bytes, int slots) {
  if (slots < 1) slots = 1;
  uint32_t d = code / kMinutesPerDay;
  if (w.day_head == nullptr) {
    DayRecord* record = new_day_record(slots);
    w.day_head = w.day_tail = w.day_cur = record;
    w.day_first = w.day_last = w.day_current = d;
  }
  // Also taken when d equals day_last: no day is appended and the tail becomes current, the short
  // path for input in time order.
  if (d >= w.day_last) {
    append_days(w, d - w.day_last, slots);
    w.day_last = d;
    w.day_cur = w.day_tail;
  } else if (d < w.day_current) {
    // An earlier day inside the list is reached from the head; one at or before the first day
    // extends the list backwards by the days between, possibly none.
    if (w.day_first < d) {
      w.day_cur = walk_forward(w.day_head, d - w.day_first);
    } else {
      prepend_days(w, w.day_first - d, slots);
      w.day_first = d;
      w.day_cur = w.day_head;
    }
  } else {
    w.day_cur = walk_forward(w.day_cur, d - w.day_current);
  }
  w.day_current = d;
  // Scales the minute of the day to a slot: with 24 slots, minute 90 gives 24 * 90 / 1440 = 1, and
  // minute 1439 gives 23, so the index stays below `slots`. The product is 64-bit so that it
  // cannot overflow.
  uint64_t slot = static_cast<uint64_t>(slots) * (code % kMinutesPerDay) / kMinutesPerDay;
  // Cache files can carry totals near the counters' limit: sums wrap
  // rather than overflow.
  w.day_cur->reqs[slot] = wrapping_sum(w.day_cur->reqs[slot], reqs);
  w.day_cur->pages[slot] = wrapping_sum(w.day_cur->pages[slot], pages);
  w.day_cur->bytes[slot] += bytes;
}

char* format_date(char* buffer, const char* format, uint32_t day1, unsigned hour1, unsigned minute1, uint32_t day2,
                  unsigned hour2, unsigned minute2, bool numeric_month) {
  char* out = buffer;
  if (day1 != 0 && day1 != kNoDay) {
    FormatTimes t{date_parts_of_day(day1), date_parts_of_day(day2), day1, hour1, minute1, hour2, minute2,
                  numeric_month};
    for (const char* p = format; *p != '\0'; ++p) {
      // A '%' at the very end of the format has no code letter and is copied as it is.
      if (*p != '%' || p[1] == '\0') {
        *out++ = *p;
        continue;
      }
      const DateFormatCode* row = find_format_code(*++p);
      // An unknown code, or a numeric-month code without the flag, writes nothing.
      // format_date_length makes the same choices and must change together with this loop.
      if (row != nullptr && (!row->numeric_only || numeric_month)) out = row->write(out, t);
    }
  }
  *out = '\0';
  return buffer;
}

std::size_t format_date_length(const char* format, bool numeric_month) {
  std::size_t length = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%' || p[1] == '\0') {
      ++length;
      continue;
    }
    const DateFormatCode* row = find_format_code(*++p);
    if (row != nullptr && (!row->numeric_only || numeric_month)) length += row->length;
  }
  return length;
}

char* format_date_code(char* buffer, const char* format, DateCode code, bool numeric_month) {
  // Both open bounds print as nothing: kNoLowerBound falls on day 0 and kNoUpperBound on kNoDay,
  // which format_date leaves empty.
  uint32_t day = code / kMinutesPerDay;
  unsigned hour = code % kMinutesPerDay / 60;
  unsigned minute = code % 60;
  return format_date(buffer, format, day, hour, minute, day, hour, minute, numeric_month);
}
