/*
 * Pins down the values that fresh_settings() and global_init() leave behind. The settings tests
 * begin with fresh_settings(), which returns a reference to the prepared Settings and also fills
 * parts of the global g_run, and then compare bins, status table, report switches, columns, floors
 * and strings with written-out tables. Some arrays are indexed by report id, as kReports is, and
 * others by a generic index that counts from 0 at kFirstGenericReport. The last test calls
 * global_init() itself and reads the program name and start time from g_diag and g_run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "config/config_reader.h"
#include "config/settings_defaults.h"
#include "records/run_values.h"
#include "test_support.h"

namespace {

// A bound of -1 ends the table, so the array must contain one. The bounds before it are copied in
// table order, and a table that starts with -1 gives an empty vector.
std::vector<double> bounds_of(const NumericBin* bins) {
  std::vector<double> out;
  for (; bins->bound != -1; ++bins) out.push_back(bins->bound);
  return out;
}

// The count in bounds leaves out the end entry, so the array must hold bounds + 1 elements. The
// loop uses <= because the counters of the end entry have to be fresh too: for the size table
// bounds is 10 and entries 0 to 10 are read.
void expect_fresh_bins(const NumericBin* bins, std::size_t bounds, const char* which) {
  for (std::size_t i = 0; i <= bounds; ++i) {
    EXPECT_EQ(bins[i].reqs, 0u) << which << " bin " << i;
    EXPECT_EQ(bins[i].pages, 0u) << which << " bin " << i;
    EXPECT_EQ(bins[i].bytes, 0.0) << which << " bin " << i;
    // A fresh bin has the largest 32-bit value as its first date and 0 as its last, so first lies
    // after last while no date has been recorded.
    EXPECT_EQ(bins[i].first_date, 0xFFFFFFFFu) << which << " bin " << i;
    EXPECT_EQ(bins[i].last_date, 0u) << which << " bin " << i;
  }
  EXPECT_EQ(bins[bounds].bound, -1) << which << " sentinel";
}

}  // namespace

TEST(SettingsDefaults, NumericBins) {
  Settings& s = fresh_settings();
  EXPECT_EQ(bounds_of(s.size_bins), (std::vector<double>{0, 10, 100, 1024, 10240, 102400, 1048576, 10485760,
                                                        104857600, 1073741824}));
  EXPECT_EQ(bounds_of(s.proctime_bins), (std::vector<double>{0, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000,
                                                            20000, 60000, 120000, 300000, 600000}));
  // The expected bounds are built from runs of codes plus one closing bound per hundred: 3 for
  // 1xx, 8 for 2xx (200 to 206 and 299), 9 for 3xx, 19 for 4xx and 8 for 5xx, which makes 47.
  std::vector<double> status;
  for (double code : {100, 101, 199}) status.push_back(code);
  for (int code = 200; code <= 206; ++code) status.push_back(code);
  status.push_back(299);
  for (int code = 300; code <= 307; ++code) status.push_back(code);
  status.push_back(399);
  for (int code = 400; code <= 417; ++code) status.push_back(code);
  status.push_back(499);
  for (int code = 500; code <= 506; ++code) status.push_back(code);
  status.push_back(599);
  // This checks the list built above, not the program. A wrongly edited loop limit stops the test
  // here, before the list is compared.
  ASSERT_EQ(status.size(), 47u);
  EXPECT_EQ(bounds_of(s.status_bins), status);
  expect_fresh_bins(s.size_bins, 10, "size");
  expect_fresh_bins(s.status_bins, 47, "status");
  expect_fresh_bins(s.proctime_bins, 16, "processing time");
}

TEST(SettingsDefaults, StatusCodes) {
  Settings& s = fresh_settings();
  EXPECT_EQ(status_first_use(s), kStatusUnset);
  // Codes 1 to 99 start as excluded and 100 to 599 as unset, so the change falls between 99 and
  // 100. Entry 0 is in neither loop.
  for (int code = 1; code < 100; ++code) EXPECT_EQ(s.status_table[code], kStatusExcluded) << code;
  for (int code = 100; code < 600; ++code) EXPECT_EQ(s.status_table[code], kStatusUnset) << code;
  EXPECT_EQ(success_304(s), 1);
}

TEST(SettingsDefaults, ReportsOnWithNoConfiguration) {
  Settings& s = fresh_settings();
  // Ids missing from this set must be off, so a new report that is on by default has to be added
  // here.
  const std::set<int> on = {kMonthly,          kDailySummary,       kHourlySummary,    kGeneralSummary,
                            kRequestReport,    kFileTypeReport,     kDirectoryReport,  kDomainReport,
                            kOrganisationReport, kSearchWordReport, kOperatingSystemReport, kFileSizeReport,
                            kStatusCodeReport};
  for (int id = 0; id < kReportCount; ++id)
    EXPECT_EQ(s.rep.report_on[id], on.count(id) ? 1 : 0) << kReports[id].name;
  // These two switches are fields beside report_on, so the loop above does not reach them.
  EXPECT_EQ(s.rep.lastseven, 1);
  EXPECT_EQ(s.rep.runtime, 1);
}

TEST(SettingsDefaults, TimeReportLayout) {
  Settings& s = fresh_settings();
  // Indexed by report id, which for the time reports starts at 0. The nonzero entries are 42 at id
  // 4, 72 at 6, 96 at 9 and 288 at 11, so reordering the ids means reordering this list.
  const uint32_t rows[kTimeReportCount] = {0, 0, 0, 0, 42, 0, 72, 0, 0, 96, 0, 288, 0};
  for (int id = 0; id < kTimeReportCount; ++id) {
    EXPECT_EQ(s.rep.rows[id], rows[id]) << kReports[id].name;
    EXPECT_EQ(s.rep.graph[id], 'P') << kReports[id].name;
    EXPECT_EQ(s.rep.back[id], 0) << kReports[id].name;
  }
}

TEST(SettingsDefaults, SortingOfGenericReports) {
  Settings& s = fresh_settings();
  constexpr uint8_t R = kSortRequests, P = kSortPages, B = kSortBytes, A = kSortAlphabetical, X = kSortNone;
  // By generic index: Request ... Processing Time.
  const uint8_t sortby[kGenericReportCount] = {R, R, R, B, B, A, R, R, B, R, R, R, R, P, B,
                                               R, R, R, R, R, R, R, R, R, R, P, P, A, A, A};
  // Lines up with sortby position by position. X stands for a report whose sub-items have no sort
  // order.
  const uint8_t sub_sortby[kGenericReportCount] = {R, R, R, B, B, X, X, X, B, R, R, R, R, X, X,
                                                   X, X, X, X, X, R, X, X, X, X, P, P, X, X, X};
  for (int g = 0; g < kGenericReportCount; ++g) {
    // The arrays tested here start at 0 while kReports is indexed by report id, so the offset is
    // needed to find the matching name. Without it a failure would be labelled with the name of a
    // different report.
    const char* name = kReports[kFirstGenericReport + g].name;
    EXPECT_EQ(s.rep.sortby[g], sortby[g]) << name;
    EXPECT_EQ(s.rep.sub_sortby[g], sub_sortby[g]) << name;
    EXPECT_EQ(s.rep.chart[g], kChartBySort) << name;
    if (sub_sortby[g] == X) {
      EXPECT_EQ(s.rep.sub_floor[g].criterion, kSortNone) << name;
    }
  }
}

TEST(SettingsDefaults, ColumnsAndFloorsOfEveryReport) {
  // Must exist before fresh_settings() runs, because it collects the messages written while the
  // defaults are set. Built afterwards, it would miss them and the check for empty text would
  // prove nothing.
  CapturedErrors errors;
  Settings& s = fresh_settings();
  EXPECT_EQ(errors.text(), "");  // no default is too long, too short or refused

  for (int id = 0; id < kTimeReportCount; ++id) EXPECT_EQ(column_letters(s.rep.cols[id]), "RP") << kReports[id].name;

  // A FloorSpec is written as value, qualifier, criterion: {0.1, '%', B} is 0.1 with the %
  // qualifier, measured by bytes. A qualifier of 0 means that there is none.
  struct Row {
    ReportId id;
    const char* cols;
    FloorSpec floor;
    FloorSpec sub_floor;  // criterion kSortNone: no sub-items
  };
  constexpr uint8_t R = kSortRequests, P = kSortPages, B = kSortBytes, X = kSortNone;
  const FloorSpec none{0, 0, X};
  const Row rows[] = {
      {kRequestReport, "RbD", {20, 0, R}, {10, 0, R}},
      {kRedirectionReport, "R", {-30, 0, R}, {10, 0, R}},
      {kFailureReport, "R", {-30, 0, R}, {10, 0, R}},
      {kFileTypeReport, "Rb", {0.1, '%', B}, {0.1, '%', B}},
      {kDirectoryReport, "Rb", {0.01, '%', B}, {0.01, '%', B}},
      {kHostReport, "Rb", {-50, 0, R}, none},
      {kHostRedirectionReport, "R", {-20, 0, R}, none},
      {kHostFailureReport, "R", {-20, 0, R}, none},
      {kDomainReport, "Rb", {0, 0, B}, {0.5, '%', B}},
      {kReferrerReport, "R", {20, 0, R}, {10, 0, R}},
      {kReferringSiteReport, "R", {-30, 0, R}, {50, 0, R}},
      {kRedirectedReferrerReport, "R", {-30, 0, R}, {10, 0, R}},
      {kFailedReferrerReport, "R", {-30, 0, R}, {10, 0, R}},
      {kBrowserReport, "RP", {-40, 0, P}, none},
      {kVirtualHostReport, "Rb", {-20, 0, B}, none},
      {kVirtualHostRedirectionReport, "R", {-20, 0, R}, none},
      {kVirtualHostFailureReport, "R", {-20, 0, R}, none},
      {kUserReport, "Rb", {-50, 0, R}, none},
      {kUserRedirectionReport, "R", {-20, 0, R}, none},
      {kUserFailureReport, "R", {-20, 0, R}, none},
      {kOrganisationReport, "Rb", {-20, 0, R}, {0.5, '%', R}},
      {kSearchQueryReport, "R", {-30, 0, R}, none},
      {kSearchWordReport, "R", {-30, 0, R}, none},
      {kInternalSearchQueryReport, "R", {-30, 0, R}, none},
      {kInternalSearchWordReport, "R", {-30, 0, R}, none},
      {kBrowserSummary, "NRP", {-20, 0, P}, {-10, 0, P}},
      {kOperatingSystemReport, "NRP", {0, 0, P}, {0, 0, P}},
      {kFileSizeReport, "Rb", none, none},  // sizes and processing times have no floor
      {kStatusCodeReport, "R", {0, 0, R}, none},
      {kProcessingTimeReport, "R", none, none},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(kReports[row.id].name);
    // The columns are indexed by report id, but both floors by generic index. Swapping the two
    // would compare the wrong entries.
    int g = generic_index(row.id);
    EXPECT_EQ(column_letters(s.rep.cols[row.id]), row.cols);
    if (row.floor.criterion != X) {
      EXPECT_DOUBLE_EQ(s.rep.floor[g].value, row.floor.value);
      EXPECT_EQ(s.rep.floor[g].qualifier, row.floor.qualifier);
      EXPECT_EQ(s.rep.floor[g].criterion, row.floor.criterion);
    }
    // Unlike the main floor, this criterion is compared for all rows, so a report without
    // sub-items must really hold kSortNone. Value and qualifier matter only when there is a
    // criterion.
    EXPECT_EQ(s.rep.sub_floor[g].criterion, row.sub_floor.criterion);
    if (row.sub_floor.criterion != X) {
      EXPECT_DOUBLE_EQ(s.rep.sub_floor[g].value, row.sub_floor.value);
      EXPECT_EQ(s.rep.sub_floor[g].qualifier, row.sub_floor.qualifier);
    }
  }
}

TEST(SettingsDefaults, ReportOrderIsACompletePermutation) {
  Settings& s = fresh_settings();
  std::string letters;
  // The expected text has 44 different letters, so a single string comparison shows a missing,
  // repeated or moved report.
  for (int i = 0; i < kReportCount; ++i) letters += kReports[s.rep.report_order[i]].letter;
  EXPECT_EQ(letters, "x1QmWDdHwh4657oZSlLujJkKfsNnBbpvRMcPztiEIYyr");
  // The array is one longer than the number of reports, and its last slot holds the end marker.
  EXPECT_EQ(s.rep.report_order[kReportCount], kReportOrderEnd);
}

TEST(SettingsDefaults, DirectValues) {
  Settings& s = fresh_settings();
  const ReportSettings& rep = s.rep;
  // The pairs keep the pointers as they are now, so this table must be built after
  // fresh_settings(). Here "none" is ordinary text, unlike the null pointers tested further down.
  const std::pair<const char*, const char*> strings[] = {
      {s.dirsuffix, "index.html"},     {rep.headerfile, "none"},     {rep.footerfile, "none"},
      {rep.outfile, "stdout"},         {rep.cacheoutfile, "none"},   {rep.imagedir, "images/"},
      {rep.hostname, "[my organisation]"}, {rep.hosturl, "none"},   {rep.logo, "quorixo.gif"},
      {rep.stylesheet, "none"},        {rep.compsep, "\t"},          {g_run.dnsfile, "dnscache"},
      {g_run.dnslockfile, "dnslock"},
  };
  for (const auto& [value, expected] : strings) {
    ASSERT_NE(value, nullptr) << expected;
    EXPECT_STREQ(value, expected);
  }
  for (const char* unset : {rep.domainsfile, rep.descfile, rep.chartdir, rep.localchartdir, rep.langfile, s.baseurl,
                            s.from_text, s.to_text})
    EXPECT_EQ(unset, nullptr);

  EXPECT_EQ(rep.output, kOutputHtml);
  EXPECT_EQ(rep.gotos, 1);
  EXPECT_EQ(rep.descriptions, 1);
  EXPECT_EQ(rep.reportspan, 0);
  EXPECT_EQ(rep.reportspan_threshold, 60u);
  EXPECT_EQ(rep.language, 6);
  EXPECT_EQ(rep.markchar, '+');
  EXPECT_EQ(rep.barstyle, 'b');
  EXPECT_EQ(rep.rawbytes, 0);
  EXPECT_EQ(rep.norobots, 1);
  EXPECT_EQ(rep.weekbeginson, 0);
  EXPECT_EQ(rep.plain_page_width, 76u);
  EXPECT_EQ(rep.html_page_width, 65u);
  EXPECT_EQ(rep.latex_page_width, 65u);
  EXPECT_EQ(rep.min_graph_width, 15u);
  EXPECT_EQ(rep.sepchar, 255);
  EXPECT_EQ(rep.repsepchar, 255);
  EXPECT_EQ(rep.decpoint, 255);
  EXPECT_EQ(s.case_insensitive, 1);
  EXPECT_EQ(s.usercase, 1);
  EXPECT_EQ(s.searchcharconvert, 1);
  EXPECT_EQ(g_run.dns_level, 0);
  EXPECT_EQ(g_run.dns_good_hours, 100000u);
  EXPECT_EQ(g_run.dns_bad_hours, 336u);
  EXPECT_EQ(s.window.first_seen, 0xFFFFFFFFu);
  EXPECT_EQ(s.window.last_seen, 0u);
  EXPECT_EQ(s.config_files_read, nullptr);
}

TEST(SettingsDefaults, FormatListsStartReplaceable) {
  fresh_settings();
  ASSERT_NE(g_run.current_formats, nullptr);
  ASSERT_NE(g_run.default_formats, nullptr);
  // The lists must be two objects. If both pointers led to the same one, clearing replace_on_next
  // through either would clear it for the other.
  EXPECT_NE(g_run.current_formats, g_run.default_formats);
  EXPECT_EQ(g_run.current_formats->replace_on_next, 1);
  EXPECT_EQ(g_run.default_formats->replace_on_next, 1);
}

TEST(GlobalInit, ProgramNameAndStartTime) {
  // An empty name and a null one both fall back to the built-in name.
  global_init("");
  EXPECT_STREQ(g_diag.program_name, "quorix");
  global_init(nullptr);
  EXPECT_STREQ(g_diag.program_name, "quorix");
  std::string path = "/opt/bin/vantrel";
  global_init(path.c_str());
  path[1] = 'X';  // the name is a copy
  EXPECT_STREQ(g_diag.program_name, "/opt/bin/vantrel");

  // Day name, month, padded day, time and year take 3+1+3+1+2+1+8+1+4 = 24 characters, which
  // leaves no room for a trailing newline.
  EXPECT_EQ(std::strlen(g_diag.start_time_text), 24u);
  // A day below 10 is padded with a space, and seconds may start with 6 so that a leap second
  // still matches.
  EXPECT_TRUE(std::regex_match(g_diag.start_time_text,
                               std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|"
                                          "Dec) [ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}")))
      << g_diag.start_time_text;
  EXPECT_NE(g_run.now, 0);
}
