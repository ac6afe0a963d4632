/*
 * Checks how date_window_setup turns the FROM and TO texts of a Settings into date codes, and
 * which warnings it gives on the way. The fixture stops the clock at 12:34 UTC on 1 March 2024, in
 * both g_run.now and g_run.now_code, so that bounds relative to the present have one known answer.
 * Each test fills s, calls date_window_setup and compares s.window with codes worked out
 * separately by code_of.
 */
#include "config/date_window.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/diagnostics.h"
#include "records/run_values.h"
#include "test_support.h"

namespace {

// The date code of a UTC calendar time, worked out by the C library.
DateCode code_of(int year, int month, int day, int hour, int minute) {
  // Counts whole minutes with one day added, so 1 January 1970 00:00 has the code kMinutesPerDay,
  // not 0. Code 0 is left for a time before every date tested here.
  return static_cast<DateCode>(utc_seconds(year, month, day, hour, minute) / 60 + kMinutesPerDay);
}

void use_all_warnings() { set_owned_string(&g_diag.warning_classes, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"); }

class DateWindowSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    use_all_warnings();
    plain_messages();
    g_run = RunValues{};
    g_run.now = utc_seconds(2024, 3, 1, 12, 34);
    g_run.now_code = code_of(2024, 3, 1, 12, 34);
  }
  // A time offset moves the global clock, so it is wiped here before another test can see it.
  void TearDown() override { g_run = RunValues{}; }

  TimeZone utc_{"UTC"};
  CapturedErrors errors_;
  Settings s{};
  char from_[32] = "";
  char to_[32] = "";

  // strcpy returns its destination, so s points into the fixture's arrays, which hold at most 31
  // characters each. A null leaves that bound as it was.
  void bounds(const char* from, const char* to) {
    if (from != nullptr) s.from_text = std::strcpy(from_, from);
    if (to != nullptr) s.to_text = std::strcpy(to_, to);
  }
};

TEST_F(DateWindowSetup, WithoutBoundsTheWeekEndsNow) {
  date_window_setup(s);
  EXPECT_EQ(s.window.from, kNoLowerBound);
  EXPECT_EQ(s.window.to, kNoUpperBound);
  EXPECT_EQ(s.window.week_to, g_run.now_code);
  EXPECT_EQ(s.window.week_from, g_run.now_code - 10080);
  EXPECT_EQ(errors_.text(), "");
}

TEST_F(DateWindowSetup, TimeOffsetMovesThePresent) {
  // The offset is in minutes: 12:34 less 90 gives 11:04. The FROM text has only zero offsets, so
  // it must give the moved present and not the original one.
  g_run.timeoffset = -90;
  bounds("-00-00-00:-00-00", nullptr);
  date_window_setup(s);
  EXPECT_EQ(g_run.now, utc_seconds(2024, 3, 1, 11, 4));
  EXPECT_EQ(g_run.now_code, code_of(2024, 3, 1, 11, 4));
  EXPECT_EQ(s.window.from, code_of(2024, 3, 1, 11, 4));
  EXPECT_EQ(s.window.week_to, code_of(2024, 3, 1, 11, 4));
}

TEST_F(DateWindowSetup, BoundsAndTheirWarnings) {
  // A date without a time starts at 00:00 as FROM and ends at 23:59 as TO. Reversed bounds are
  // both dropped, but an unreadable one leaves the other in force. The last two rows sit on either
  // side of a limit one hour ahead: 13:34 is silent, while 13:35 warns and is kept.
  struct Case {
    const char* from;
    const char* to;
    DateCode want_from, want_to;
    const char* messages;
  } cases[] = {
      {"990101", "991231", code_of(1999, 1, 1, 0, 0), code_of(1999, 12, 31, 23, 59), ""},
      {"991231", "990101", kNoLowerBound, kNoUpperBound,
       "quorix: Warning C: FROM time is later than TO time: would exclude everything so ignoring them\n"},
      {"abc", "991231", kNoLowerBound, code_of(1999, 12, 31, 23, 59),
       "quorix: Warning C: Invalid FROM string abc: ignoring it\n"},
      {"990101", "99123", code_of(1999, 1, 1, 0, 0), kNoUpperBound,
       "quorix: Warning C: Invalid TO string 99123: ignoring it\n"},
      {"-00-00-00:+01+00", nullptr, code_of(2024, 3, 1, 13, 34), kNoUpperBound, ""},
      {"-00-00-00:+01+01", nullptr, code_of(2024, 3, 1, 13, 35), kNoUpperBound,
       "quorix: Warning D: FROM time is later than the present\n"},
  };
  for (const Case& c : cases) {
    // Needed because bounds skips nulls: without it the last rows would inherit the TO of an
    // earlier one.
    s = Settings{};
    bounds(c.from, c.to);
    // errors_ gathers text for the whole test, so only what follows this length belongs to the
    // current row.
    std::string before = errors_.text();
    date_window_setup(s);
    EXPECT_EQ(s.window.from, c.want_from) << c.from;
    EXPECT_EQ(s.window.to, c.want_to) << c.to;
    EXPECT_EQ(errors_.text().substr(before.size()), c.messages) << c.from << " " << (c.to ? c.to : "");
  }
}

TEST_F(DateWindowSetup, LogfileOffsetsExtendThePresent) {
  // The largest logfile offset, 30 minutes, moves the limit for FROM from 13:34 to 14:04. FROM is
  // 12:34 plus 1:30, exactly 14:04, so no warning comes.
  LogfileEntry second;
  second.time_offset = 30;
  LogfileEntry first;
  first.time_offset = -600;
  first.next = &second;
  s.logfiles = &first;
  bounds("-00-00-00:+01+30", nullptr);
  date_window_setup(s);
  EXPECT_EQ(errors_.text(), "");
  EXPECT_EQ(s.window.from, code_of(2024, 3, 1, 14, 4));
}

TEST_F(DateWindowSetup, TheWeekEndsAtTo) {
  bounds(nullptr, "700103");
  date_window_setup(s);
  // This code is 3 * 1440 + 1439 = 5759, less than the 10080 minutes of a week, so a plain
  // unsigned subtraction would wrap round.
  EXPECT_EQ(s.window.week_to, code_of(1970, 1, 3, 23, 59));
  // Less than a week after the first date code: starts at the beginning.
  EXPECT_EQ(s.window.week_from, 0u);
  s = Settings{};
  bounds(nullptr, "991231");
  date_window_setup(s);
  EXPECT_EQ(s.window.week_to, code_of(1999, 12, 31, 23, 59));
  EXPECT_EQ(s.window.week_from, code_of(1999, 12, 24, 23, 59));
}

}  // namespace
