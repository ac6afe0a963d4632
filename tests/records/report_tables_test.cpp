/*
 * Checks the constant report tables against values written out by hand, so a row that is moved,
 * dropped or mistyped fails a test. The tables are parallel arrays tied together by the numeric
 * report id: time reports start at 0, and generic ones start at kFirstGenericReport. The tests
 * only read the tables, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>

#include "records/report_tables.h"

TEST(ReportTables, LettersFollowReportIdOrderAndAreDistinct) {
  // Stops the test on a mismatch, because the loop indexes the string by report id and could run
  // past the end of a shorter one.
  ASSERT_EQ(std::strlen(kReportLetters), static_cast<std::size_t>(kReportCount));
  std::set<char> seen;
  for (int id = 0; id < kReportCount; ++id) {
    EXPECT_EQ(kReports[id].letter, kReportLetters[id]) << "report " << id;
    EXPECT_EQ(report_of_letter(kReportLetters[id]), id);
    seen.insert(kReports[id].letter);
  }
  // The set drops repeats, so one letter used by two reports leaves it smaller than kReportCount.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kReportCount));
}

TEST(ReportTables, UnknownLettersHaveNoReport) {
  // The '\0' matters: a search that counted the string's terminator as a letter would return
  // kReportCount instead of -1.
  for (char letter : {'a', 'A', '0', '2', '3', '8', '9', 'e', 'g', 'G', '\0', '+'})
    EXPECT_EQ(report_of_letter(letter), -1) << "letter '" << letter << "'";
}

TEST(ReportTables, NamesAndAnchorsOfSampleReports) {
  struct Row {
    ReportId id;
    char letter;
    const char* name;
    const char* anchor;
  };
  const Row rows[] = {
      {kYearly, '1', "Yearly Report", "year"},
      {kQuarterly, 'Q', "Quarterly Report", "quartly"},
      {kWeekHour, 'w', "Hour of the Week Summary", "weekhour"},
      {kFiveSummary, '7', "Five-Minute Summary", "fivesum"},
      {kGeneralSummary, 'x', "General Summary", "gensum"},
      {kFailureReport, 'I', "Failure Report", "fail"},
      {kHostRedirectionReport, 'l', "Host Redirection Report", "redihost"},
      {kVirtualHostRedirectionReport, 'R', "Virtual Host Redirection Report", "redirvh"},
      {kSearchQueryReport, 'N', "Search Query Report", "searchq"},
      {kInternalSearchWordReport, 'y', "Internal Search Word Report", "isearchw"},
      {kProcessingTimeReport, 'P', "Processing Time Report", "proctime"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(kReports[row.id].letter, row.letter);
    EXPECT_STREQ(kReports[row.id].name, row.name);
    EXPECT_STREQ(kReports[row.id].anchor, row.anchor);
  }
}

TEST(ReportTables, EveryReportHasANameAndADistinctAnchor) {
  std::set<std::string> anchors;
  for (const ReportInfo& report : kReports) {
    // These two must stop the test, since strlen and the std::string built for the set can't take
    // a null pointer.
    ASSERT_NE(report.name, nullptr);
    ASSERT_NE(report.anchor, nullptr);
    EXPECT_GT(std::strlen(report.name), 0u);
    anchors.insert(report.anchor);
  }
  EXPECT_EQ(anchors.size(), static_cast<std::size_t>(kReportCount));
}

TEST(ReportTables, ItemKinds) {
  for (int id = 0; id < kTimeReportCount; ++id) EXPECT_EQ(report_item_kind[id], 11) << "time report " << id;
  EXPECT_EQ(report_item_kind[kGeneralSummary], 255);
  // file 1, host 5, referrer 3, browser 4, virtual host 0, user 2, then the numeric items.
  const uint8_t generic[kGenericReportCount] = {1, 1, 1, 1, 1, 5, 5, 5, 5, 3, 3, 3, 3, 4, 0,
                                                0, 0, 2, 2, 2, 5, 3, 3, 1, 1, 4, 4, 7, 6, 8};
  // g counts from the first generic report, so generic[5], a 5, is the kind expected at id
  // kFirstGenericReport + 5.
  for (int g = 0; g < kGenericReportCount; ++g)
    EXPECT_EQ(report_item_kind[kFirstGenericReport + g], generic[g]) << kReports[kFirstGenericReport + g].name;
}

TEST(ReportTables, CounterIndexByLineClass) {
  const std::set<ReportId> redirections = {kRedirectionReport, kHostRedirectionReport, kRedirectedReferrerReport,
                                           kVirtualHostRedirectionReport, kUserRedirectionReport};
  const std::set<ReportId> failures = {kFailureReport, kHostFailureReport, kFailedReferrerReport,
                                       kVirtualHostFailureReport, kUserFailureReport};
  for (int id = kFirstGenericReport; id < kReportCount; ++id) {
    const uint8_t* counters = report_counter_index[generic_index(static_cast<ReportId>(id))];
    // Copied into an array so that one comparison covers all four indexes and a failure prints
    // them together.
    std::array<uint8_t, 4> got = {counters[0], counters[1], counters[2], counters[3]};
    // Holds for a generic report in neither set. The three rows have no index in common, so a
    // report given the row of another class fails in all four places.
    std::array<uint8_t, 4> want = {0, 1, 8, 11};
    if (redirections.count(static_cast<ReportId>(id))) want = {4, 5, 9, 12};
    if (failures.count(static_cast<ReportId>(id))) want = {6, 7, 10, 13};
    EXPECT_EQ(got, want) << kReports[id].name;
  }
}

TEST(ReportTables, TimeUnitsPerDay) {
  // Units follow from the length of the interval: 24 hours, 24 * 4 = 96 quarter-hours, 24 * 12 =
  // 288 five-minute steps. Reports by day or by a longer period have 1.
  const uint32_t want[kTimeReportCount] = {1, 1, 1, 1, 1, 1, 24, 24, 24, 96, 96, 288, 288};
  for (int id = 0; id < kTimeReportCount; ++id) EXPECT_EQ(time_units_per_day[id], want[id]) << kReports[id].name;
}
