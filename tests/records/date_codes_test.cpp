/*
 * Checks date codes, which count minutes with 1 January 1970 as day 1. Codes are made from
 * calendar fields, from Unix seconds and from the text of a date bound, then compared with
 * code_of() or with the text formatted() prints. Other tests add requests to the per-day records
 * of a DateWindow and turn day numbers back into calendar parts. Months count from zero in the
 * field and day functions but from one in code_of(), so callers convert between them.
 */
#include "records/date_codes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "test_support.h"

namespace {

// The date code of a UTC calendar time, worked out by the C library.
DateCode code_of(int year, int month, int day, int hour, int minute) {
  // Midnight on 1 January 1970 gives 0 / 60 + 1440 = 1440, the first minute of day 1.
  return static_cast<DateCode>(utc_seconds(year, month, day, hour, minute) / 60 + kMinutesPerDay);
}

std::string formatted(const char* format, DateCode code, bool numeric = false) {
  // One guard byte beyond the length plus its NUL.
  std::string buffer(format_date_length(format, numeric) + 2, '#');
  format_date_code(buffer.data(), format, code, numeric);
  EXPECT_EQ(buffer.back(), '#') << "wrote past its length: " << format;
  // Converting from c_str() stops at the NUL, so the guard byte is not part of the result.
  return buffer.c_str();
}

}  // namespace

TEST(DateCodeFromFields, ValidatesAndCodesLineDates) {
  // The same DayPartCache is carried through all the rows, so parts kept for one date must not
  // leak into the next. The 1972 rows repeat a day with a new minute and then move on one day.
  DayPartCache days;
  struct Case {
    unsigned hour, minute, day, month, year;
    bool valid;
  } cases[] = {
      {0, 0, 1, 0, 1970, true},     {23, 59, 31, 11, 2069, true},  {12, 0, 29, 1, 2000, true},
      {12, 0, 29, 1, 1999, false},  {0, 0, 28, 1, 1999, true},     {0, 0, 31, 3, 2005, false},
      {0, 0, 30, 3, 2005, true},    {0, 0, 1, 0, 2070, false},     {0, 0, 31, 11, 1969, false},
      {24, 0, 1, 0, 2000, false},   {0, 60, 1, 0, 2000, false},    {0, 0, 1, 12, 2000, false},
      {0, 0, 0, 0, 2000, false},    {7, 15, 1, 2, 1972, true},     {7, 16, 1, 2, 1972, true},
      {7, 16, 2, 2, 1972, true},    {0, 0, 29, 1, 2068, true},
  };
  DateWindow all;
  for (const Case& c : cases) {
    DateCode code = 77;
    // The result is 1 for a date inside the window, 0 for a valid date outside it and -1 for
    // impossible fields, such as 29 February 1999 or a year outside 1970 to 2069.
    int result = date_code_from_fields(code, all, c.hour, c.minute, c.day, c.month, c.year, 0, days);
    if (!c.valid) {
      EXPECT_EQ(result, -1) << c.year << "-" << c.month + 1 << "-" << c.day << " " << c.hour << ":" << c.minute;
      continue;
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(code, code_of(static_cast<int>(c.year), static_cast<int>(c.month) + 1, static_cast<int>(c.day),
                            static_cast<int>(c.hour), static_cast<int>(c.minute)))
        << c.year << "-" << c.month + 1 << "-" << c.day;
  }
}

TEST(DateCodeFromFields, OffsetCarriesAcrossTheEndOfFebruary) {
  DayPartCache days;
  DateWindow all;
  DateCode code = 0;
  // Month 2 is March. Taking 60 minutes from 00:30 on the 1st gives 23:30 the day before, which is
  // 28 February in 2001 and 29 February in 2000.
  ASSERT_EQ(date_code_from_fields(code, all, 0, 30, 1, 2, 2001, -60, days), 1);
  EXPECT_EQ(formatted("%D/%m/%Y %H:%n", code), "28/Feb/2001 23:30");
  ASSERT_EQ(date_code_from_fields(code, all, 0, 30, 1, 2, 2000, -60, days), 1);
  EXPECT_EQ(formatted("%D/%m/%Y %H:%n", code), "29/Feb/2000 23:30");
}

TEST(DateCodeFromFields, WindowBoundsAreInclusive) {
  DayPartCache days;
  DateWindow w;
  // The first and last minutes of January 2000 are accepted; the minute before and the minute
  // after give 0.
  w.from = code_of(2000, 1, 1, 0, 0);
  w.to = code_of(2000, 1, 31, 23, 59);
  DateCode code = 0;
  EXPECT_EQ(date_code_from_fields(code, w, 23, 59, 31, 11, 1999, 0, days), 0);
  EXPECT_EQ(date_code_from_fields(code, w, 0, 0, 1, 0, 2000, 0, days), 1);
  EXPECT_EQ(date_code_from_fields(code, w, 23, 59, 31, 0, 2000, 0, days), 1);
  EXPECT_EQ(date_code_from_fields(code, w, 0, 0, 1, 1, 2000, 0, days), 0);
}

TEST(DateCodeFromUnix, CountsMinutesFromDayOne) {
  DateWindow w;
  DateCode code = 0;
  EXPECT_EQ(date_code_from_unix(code, w, 0, 0), 1);
  EXPECT_EQ(code, 1440u);
  // The 59 odd seconds are dropped and the 90 minutes added, so 08:30 becomes 10:00.
  EXPECT_EQ(date_code_from_unix(code, w, utc_seconds(2010, 6, 15, 8, 30) + 59, 90), 1);
  EXPECT_EQ(code, code_of(2010, 6, 15, 10, 0));
  // Puts the upper bound at 09:59, one minute before the same moment, which now falls outside.
  w.to = code - 1;
  EXPECT_EQ(date_code_from_unix(code, w, utc_seconds(2010, 6, 15, 8, 30), 90), 0);
}

TEST(DatePartsOfDay, AgreesWithTheCalendarEveryDayTo2069) {
  uint32_t last = code_of(2069, 12, 31, 0, 0) / kMinutesPerDay;
  for (uint32_t day = 1; day <= last; ++day) {
    // Day 1 is the epoch itself, hence the day less one. The loop covers all 36525 days from 1970
    // to 2069.
    std::time_t seconds = static_cast<std::time_t>(day - 1) * 86400;
    std::tm t{};
    gmtime_r(&seconds, &t);
    CalendarDay parts = date_parts_of_day(day);
    // Asserts rather than expects, so a broken conversion stops at its first wrong day instead of
    // reporting thousands.
    ASSERT_EQ(parts.year, static_cast<unsigned>(t.tm_year + 1900)) << day;
    ASSERT_EQ(parts.month, static_cast<unsigned>(t.tm_mon)) << day;
    ASSERT_EQ(parts.day, static_cast<unsigned>(t.tm_mday)) << day;
  }
}

TEST(ParseDateBound, AbsoluteAndRelativeForms) {
  // The expected codes are in UTC, so local time must be UTC while the bounds are parsed.
  TimeZone utc("UTC");
  // The first of a month in a leap year, so that relative days cross into February.
  std::time_t now = utc_seconds(2024, 3, 1, 12, 34);
  // Signed parts count from now, unsigned ones are absolute, and without a time FROM takes 00:00
  // and TO 23:59. Years 70 to 99 are in the 1900s, 00 to 69 in the 2000s. A day past the end of
  // its month is clipped, so 010229 is 28 February 2001. Relative days carry over instead: in
  // 9912-01 today's day 1 less 1 is day 0 of December 1999, which is 30 November.
  struct Case {
    const char* text;
    bool is_from;
    DateCode expected;
  } cases[] = {
      {"-00-00-00:-00-00", true, code_of(2024, 3, 1, 12, 34)},
      {"-00-00-07", true, code_of(2024, 2, 23, 0, 0)},
      {"-00-00-01", true, code_of(2024, 2, 29, 0, 0)},
      {"-00-00-01", false, code_of(2024, 2, 29, 23, 59)},
      {"-00-00-29", true, code_of(2024, 2, 1, 0, 0)},
      {"-00-00-30", true, code_of(2024, 1, 31, 0, 0)},
      {"-00-00+30", true, code_of(2024, 3, 31, 0, 0)},
      {"-00-00+31", true, code_of(2024, 4, 1, 0, 0)},
      {"-00-00+1000", true, code_of(2026, 11, 26, 0, 0)},
      {"-00-03-00", true, code_of(2023, 12, 1, 0, 0)},
      {"-01+11-00", true, code_of(2024, 2, 1, 0, 0)},
      {"+01-00-00", false, code_of(2025, 3, 1, 23, 59)},
      {"-00-00-00:+12-00", true, code_of(2024, 3, 2, 0, 34)},
      {"-00-00-00:-00-35", true, code_of(2024, 3, 1, 11, 59)},
      {"-00-00-00:-13+00", true, code_of(2024, 2, 29, 23, 34)},
      {"991231", false, code_of(1999, 12, 31, 23, 59)},
      {"991231", true, code_of(1999, 12, 31, 0, 0)},
      {"000229", true, code_of(2000, 2, 29, 0, 0)},
      {"010229", true, code_of(2001, 2, 28, 0, 0)},
      {"000231", true, code_of(2000, 2, 29, 0, 0)},
      {"690101", true, code_of(2069, 1, 1, 0, 0)},
      {"700101", true, code_of(1970, 1, 1, 0, 0)},
      {"991231:1205", true, code_of(1999, 12, 31, 12, 5)},
      {"991231:1205 and more", true, code_of(1999, 12, 31, 12, 5)},
      {"991231d", true, code_of(1999, 12, 31, 0, 0)},
      {"991231E", false, code_of(1999, 12, 31, 23, 59)},
      {"9912-01", true, code_of(1999, 11, 30, 0, 0)},
  };
  for (const Case& c : cases) {
    DateCode code = 0;
    ASSERT_EQ(parse_date_bound(now, c.text, code, c.is_from, false), 0) << c.text;
    EXPECT_EQ(code, c.expected) << c.text << (c.is_from ? " as FROM" : " as TO");
  }
}

TEST(ParseDateBound, RejectsMalformedTextsAndLeavesTheCode) {
  TimeZone utc("UTC");
  std::time_t now = utc_seconds(2024, 3, 1, 12, 34);
  // Day 31 is clipped to the month but day 32 is refused, as are hour 24 and minute 60. Signed
  // parts need at least two digits, and a day count too large to hold must fail rather than wrap.
  const char* invalid[] = {
      "",          "9",           "99",          "9912",         "991232",       "000232",
      "991301",    "990001",      "990100",      "991231:2400",  "991231:2360",  "991231:23",
      "991231x",   "991231 ",     "+1-00-00",    "-00-0-01",     "-00-00-1",     "991231:+1-00",
      "-0d",       "ab0101",      "\xff\xfe",    "-00-00-99999999999999999999",
  };
  for (const char* text : invalid) {
    // An arbitrary starting value, which must still be there after a refused text.
    DateCode code = 4242;
    EXPECT_EQ(parse_date_bound(now, text, code, true, false), -1) << text;
    EXPECT_EQ(code, 4242u) << text;
  }
}

TEST(ParseDateBound, PresentInLocalTimeOrUtc) {
  // EST5 is five hours behind UTC with no summer time, so 12:34 UTC is 07:34 on the local clock.
  TimeZone eastern("EST5");
  std::time_t now = utc_seconds(2024, 3, 1, 12, 34);
  DateCode local = 0;
  DateCode utc = 0;
  ASSERT_EQ(parse_date_bound(now, "-00-00-00:-00-00", local, true, false), 0);
  ASSERT_EQ(parse_date_bound(now, "-00-00-00:-00-00", utc, true, true), 0);
  EXPECT_EQ(local, code_of(2024, 3, 1, 7, 34));
  EXPECT_EQ(utc, static_cast<DateCode>(now / 60));
}

TEST(NowAdjusted, MovesWallClockTimeThroughDaylightSavingChanges) {
  {
    // The inner block ends this zone before the next one is set up.
    TimeZone utc("UTC");
    std::time_t now = utc_seconds(2024, 3, 1, 12, 34);
    EXPECT_EQ(now_adjusted(now, 90), now + 90 * 60);
    EXPECT_EQ(now_adjusted(now, -1500), now - 1500 * 60);
    EXPECT_EQ(now_adjusted(now, 0), now);
  }
  TimeZone central("CET-1CEST,M3.5.0,M10.5.0/3");
  // 01:00 local on 31 March 2024; two hours on the clock is 03:00 summer
  // time, one real hour later.
  std::time_t before_change = utc_seconds(2024, 3, 31, 0, 0);
  EXPECT_EQ(now_adjusted(before_change, 120), before_change + 3600);
}

TEST(DayBucketAdd, KeepsOneRecordPerDayInOrder) {
  pool_init(entry_pool, 8);
  DateWindow w;
  const int slots = 24;
  // With 24 slots a day the slot is the hour; the 17 minutes must not affect it.
  auto at = [](uint32_t day, unsigned hour) { return day * kMinutesPerDay + hour * 60 + 17; };
  day_bucket_add(at(100, 5), w, 1, 1, 10, slots);
  day_bucket_add(at(103, 23), w, 2, 0, 20, slots);  // appends three days
  day_bucket_add(at(98, 0), w, 3, 3, 30, slots);    // prepends two days
  day_bucket_add(at(99, 12), w, 4, 0, 40, slots);   // forward from the current day
  day_bucket_add(at(103, 1), w, 5, 5, 50, slots);   // at the last day
  day_bucket_add(at(101, 6), w, 6, 0, 60, slots);   // back, walked from the head
  day_bucket_add(at(100, 5), w, 7, 7, 70, slots);   // same slot again
  // The current day is that of the latest add, not the newest day, and the first and last days
  // have widened to take in 98 and 103.
  EXPECT_EQ(w.day_first, 98u);
  EXPECT_EQ(w.day_last, 103u);
  EXPECT_EQ(w.day_current, 100u);

  // Day 100 at hour 5 was added to twice, so it holds the sums 1 + 7 and 10 + 70.
  struct Expected {
    uint32_t day;
    int slot;
    int32_t reqs, pages;
    double bytes;
  } filled[] = {{98, 0, 3, 3, 30}, {99, 12, 4, 0, 40}, {100, 5, 8, 8, 80},
                {101, 6, 6, 0, 60}, {103, 1, 5, 5, 50}, {103, 23, 2, 0, 20}};
  int days = 0;
  const DayRecord* previous = nullptr;
  // A record's day is worked out from its place in the list, so a missing or repeated day would
  // shift all the later ones. The back links are checked on the same walk.
  for (const DayRecord* r = w.day_head; r != nullptr; previous = r, r = r->next, ++days) {
    ASSERT_EQ(r->prev, previous);
    uint32_t day = 98 + static_cast<uint32_t>(days);
    // Slots with no entry in the table must be zero, including the whole of day 102, which exists
    // only to fill the gap.
    for (int slot = 0; slot < slots; ++slot) {
      int32_t reqs = 0, pages = 0;
      double bytes = 0;
      for (const Expected& e : filled) {
        if (e.day == day && e.slot == slot) {
          reqs = e.reqs;
          pages = e.pages;
          bytes = e.bytes;
        }
      }
      EXPECT_EQ(r->reqs[slot], reqs) << day << " slot " << slot;
      EXPECT_EQ(r->pages[slot], pages) << day << " slot " << slot;
      EXPECT_EQ(r->bytes[slot], bytes) << day << " slot " << slot;
    }
  }
  EXPECT_EQ(days, 6);
  EXPECT_EQ(previous, w.day_tail);
}

TEST(FormatDate, EveryCode) {
  DateCode tuesday = code_of(2024, 3, 5, 14, 7);
  DateCode christmas = code_of(2023, 12, 25, 9, 45);
  // Many codes come in pairs, one for each of the two moments, such as %m with %l and %n with %o.
  // The moments differ in month, hour and minute, so a code reading the wrong one is caught. The
  // unknown %z prints nothing, and a lone % at the end prints itself.
  const char* all = "%d|%D|%m|%l|%M|%L|%y|%Y|%H|%h|%I|%i|%j|%k|%a|%b|%n|%o|%q|%w|%x|%%|%z|%";
  struct Case {
    bool numeric;
    const char* expected;
  } cases[] = {
      {true, " 5|05|Mar|Dec|03|12|24|2024|14|14|09| 9| 2| 9|pm|am|07|45|1|Tue|-|%||%"},
      {false, " 5|05|Mar|Dec|||24|2024|14|14|09| 9| 2| 9|pm|am|07|45|1|Tue|-|%||%"},
  };
  for (const Case& c : cases) {
    // The length leaves out the NUL, hence the extra byte. Without numeric, %M and %L take no
    // room.
    std::size_t length = format_date_length(all, c.numeric);
    std::string buffer(length + 1, '#');
    format_date(buffer.data(), all, tuesday / 1440, 14, 7, christmas / 1440, 9, 45, c.numeric);
    EXPECT_EQ(buffer.c_str(), std::string(c.expected));
    EXPECT_EQ(length, std::strlen(c.expected));
  }
}

TEST(FormatDate, ClockHoursAndSpecialDays) {
  struct Case {
    unsigned hour;
    const char* expected;
  } hours[] = {{0, "00 0 12 am"}, {9, "09 9  9 am"}, {12, "1212 12 pm"}, {23, "2323 11 pm"}, {24, "2424 12 am"}};
  // Hour 24, the end of a day, prints as 24 but is 12 am on the twelve-hour clock, like hour 0;
  // hour 12 is 12 pm.
  for (const Case& c : hours) {
    char buffer[32];
    format_date(buffer, "%H%h %j %a", 100, c.hour, 0, 100, 0, 0, false);
    EXPECT_STREQ(buffer, c.expected) << c.hour;
  }
  EXPECT_EQ(formatted("%d/%m/%y:%H%n", 1440), " 1/Jan/70:0000");
  EXPECT_EQ(formatted("%w %q", 1440), "Thu 1");
  EXPECT_EQ(formatted("%D %m %Y %q", code_of(2069, 12, 31, 23, 59)), "31 Dec 2069 4");
  // Code 0 and kNoUpperBound stand for no date, so the whole format gives an empty string.
  EXPECT_EQ(formatted("%d/%m/%y", 0), "");
  EXPECT_EQ(formatted("%d/%m/%y", kNoUpperBound), "");
  // Two plain letters, four digits of year, nothing for %M when not numeric, nothing for the
  // unknown code and one for the final %.
  EXPECT_EQ(format_date_length("ab%Y%M%?%", false), 2u + 4 + 0 + 0 + 1);
  EXPECT_EQ(format_date_length("%M%L", true), 4u);
}

