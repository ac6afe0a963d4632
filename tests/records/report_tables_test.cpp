/*
 * Checks that the report tables agree with each other on letters, names, anchors, item kinds,
 * counters and units per day. Most of the tables are indexed directly by ReportId, while
 * report_counter_index goes through generic_index() because it serves only the reports from
 * kFirstGenericReport on. Item kinds are checked largely through relations between report names,
 * with report_named() turning a name into an id and base_report_of() finding the report a variant
 * belongs to.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "records/log_format.h"
#include "records/report_tables.h"

TEST(ReportTables, LettersFollowReportIdOrderAndAreDistinct) {
  // Asserted first, because the loop reads one letter for each report and a shorter string would
  // be read past its end.
  ASSERT_EQ(std::strlen(kReportLetters), static_cast<std::size_t>(kReportCount));
  // A repeated letter would leave the set smaller than kReportCount.
  std::set<char> seen;
  for (int id = 0; id < kReportCount; ++id) {
    EXPECT_EQ(kReports[id].letter, kReportLetters[id]) << "report " << id;
    EXPECT_EQ(report_of_letter(kReportLetters[id]), id);
    seen.insert(kReports[id].letter);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kReportCount));
}

TEST(ReportTables, UnknownLettersHaveNoReport) {
  // NUL is among the unknown letters because a lookup in the manner of strchr would match the
  // string's terminator.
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
  // Anchors cannot be worked out from the names, as "quartly" and "redihost" show, so they are
  // spelled out here.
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
    // Null pointers must stop the test here, before strlen and the set of strings read through
    // them.
    ASSERT_NE(report.name, nullptr);
    ASSERT_NE(report.anchor, nullptr);
    EXPECT_GT(std::strlen(report.name), 0u);
    anchors.insert(report.anchor);
  }
  EXPECT_EQ(anchors.size(), static_cast<std::size_t>(kReportCount));
}

namespace {

// The kind expected of each of the first kTimeReportCount reports.
constexpr uint8_t kTimeItemCode = 11;
constexpr uint8_t kNoItemCode = 255;

// Needs the exact full name and gives -1 otherwise, so callers assert the result before using it
// as an index.
int report_named(const std::string& name) {
  for (int id = 0; id < kReportCount; ++id) {
    if (name == kReports[id].name) return id;
  }
  return -1;
}

// "Host Redirection Report" -> "Host Report", "Failed Referrer Report" ->
// "Referrer Report", "Failure Report" -> "Request Report"; "" for a report
// that is no variant of another.
std::string base_report_of(const std::string& name) {
  // Each word carries its trailing space, so cutting it out leaves a single space: "Host
  // Redirection Report" loses 12 characters and becomes "Host Report".
  for (const char* word : {"Redirection ", "Failure ", "Redirected ", "Failed "}) {
    std::size_t at = name.find(word);
    if (at == std::string::npos) continue;
    std::string base = name.substr(0, at) + name.substr(at + std::strlen(word));
    // When the variant word was the only qualifier, just "Report" is left, and such variants
    // belong to the Request Report.
    return base == "Report" ? "Request Report" : base;
  }
  return "";
}

}  // namespace

// What each report counts, as properties rather than a copy of the table.
TEST(ReportTables, ItemKinds) {
  for (int id = 0; id < kTimeReportCount; ++id) EXPECT_EQ(report_item_kind[id], kTimeItemCode) << kReports[id].name;
  EXPECT_EQ(report_item_kind[kGeneralSummary], kNoItemCode);

  // The two lists this program links: search terms come from referrers,
  // failed files are files.
  EXPECT_EQ(report_item_kind[kSearchQueryReport], kReferrerItem);
  EXPECT_EQ(report_item_kind[kFailureReport], kFileItem);

  // The report named for each of the six string items counts that item.
  const std::pair<const char*, ItemKind> named[] = {
      {"Virtual Host Report", kVirtualHost}, {"Request Report", kFileItem}, {"User Report", kUserItem},
      {"Referrer Report", kReferrerItem},    {"Browser Report", kBrowserItem}, {"Host Report", kHostItem},
  };
  for (const auto& [name, kind] : named) {
    ASSERT_GE(report_named(name), 0) << name;
    EXPECT_EQ(report_item_kind[report_named(name)], kind) << name;
  }

  // The redirection and failure variants count what their report counts,
  // and so does each report drawn from another's items.
  const std::pair<const char*, const char*> drawn_from[] = {
      {"File Type Report", "Request Report"},
      {"Directory Report", "Request Report"},
      {"Internal Search Query Report", "Request Report"},
      {"Internal Search Word Report", "Internal Search Query Report"},
      {"Domain Report", "Host Report"},
      {"Organisation Report", "Host Report"},
      {"Referring Site Report", "Referrer Report"},
      {"Search Word Report", "Search Query Report"},
      {"Browser Summary", "Browser Report"},
      {"Operating System Report", "Browser Summary"},
  };
  // A source may itself be drawn from another report: the Operating System Report is compared with
  // the Browser Summary, and that with the Browser Report, so the kind is checked along the chain.
  for (const auto& [name, source] : drawn_from) {
    ASSERT_GE(report_named(name), 0) << name;
    ASSERT_GE(report_named(source), 0) << source;
    EXPECT_EQ(report_item_kind[report_named(name)], report_item_kind[report_named(source)]) << name;
  }
  int variants = 0;
  for (int id = kFirstGenericReport; id < kReportCount; ++id) {
    std::string base = base_report_of(kReports[id].name);
    if (base.empty()) continue;
    ++variants;
    ASSERT_GE(report_named(base), 0) << kReports[id].name;
    EXPECT_EQ(report_item_kind[id], report_item_kind[report_named(base)]) << kReports[id].name;
  }
  // Five redirection and five failure variants. Without this count, a renamed report would no
  // longer be recognised as a variant and would be skipped silently.
  EXPECT_EQ(variants, 10);

  // The three numeric reports close the list.
  EXPECT_EQ(report_item_kind[kStatusCodeReport], 6);
  EXPECT_EQ(report_item_kind[kFileSizeReport], 7);
  EXPECT_EQ(report_item_kind[kProcessingTimeReport], 8);
}

TEST(ReportTables, CounterIndexByLineClass) {
  const std::set<ReportId> redirections = {kRedirectionReport, kHostRedirectionReport, kRedirectedReferrerReport,
                                           kVirtualHostRedirectionReport, kUserRedirectionReport};
  const std::set<ReportId> failures = {kFailureReport, kHostFailureReport, kFailedReferrerReport,
                                       kVirtualHostFailureReport, kUserFailureReport};
  for (int id = kFirstGenericReport; id < kReportCount; ++id) {
    // The table has no rows for the reports before the generic ones, so the id is translated
    // rather than used directly.
    const uint8_t* counters = report_counter_index[generic_index(static_cast<ReportId>(id))];
    std::array<uint8_t, 4> got = {counters[0], counters[1], counters[2], counters[3]};
    // The set for ordinary reports, replaced below for redirection and failure reports. The three
    // sets share no index; if they did, one class of lines would show up in the figures of
    // another.
    std::array<uint8_t, 4> want = {0, 1, 8, 11};
    if (redirections.count(static_cast<ReportId>(id))) want = {4, 5, 9, 12};
    if (failures.count(static_cast<ReportId>(id))) want = {6, 7, 10, 13};
    EXPECT_EQ(got, want) << kReports[id].name;
  }
}

TEST(ReportTables, TimeUnitsPerDay) {
  // One for reports whose unit is a day or longer, then 24 for hours, 96 for quarter-hours (24 *
  // 4) and 288 for five-minute units (24 * 12).
  const uint32_t want[kTimeReportCount] = {1, 1, 1, 1, 1, 1, 24, 24, 24, 96, 96, 288, 288};
  for (int id = 0; id < kTimeReportCount; ++id) EXPECT_EQ(time_units_per_day[id], want[id]) << kReports[id].name;
}
