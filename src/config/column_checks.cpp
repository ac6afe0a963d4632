/*
 * Checks the columns of each report that is switched on against its sort, floor and chart
 * settings, repairs choices the report cannot honour and warns about those that disagree.
 * check_report_columns notes which columns are present, then hands time reports to
 * check_time_report and others to check_other_report. The latter gathers references to the
 * report's settings in ReportChoices, so repairs write straight into Settings. Repairs run before
 * the mismatch warnings, which therefore judge the corrected values.
 */
#include "config/column_checks.h"

#include <cstring>

#include "base/diagnostics.h"

namespace {

using ColumnSet = bool[kColumnEnd + 1];

struct MethodRow {
  uint8_t method;
  const char* name;
  ColumnCode columns[2];  // the columns that show it; none for alphabetical and random
};

// Either column of a pair counts as showing the method, so a list with only the share of the
// requests still covers a sort by requests.
constexpr MethodRow kMethods[] = {
    {kSortRequests, "requests", {kColRequests, kColRequestsShare}},
    {kSortRequests7, "7-day requests", {kColRequests7, kColRequests7Share}},
    {kSortPages, "pages", {kColPages, kColPagesShare}},
    {kSortPages7, "7-day pages", {kColPages7, kColPages7Share}},
    {kSortLastDate, "last date", {kColLastDate, kColLastTime}},
    {kSortFirstDate, "first date", {kColFirstDate, kColFirstTime}},
    {kSortBytes, "bytes", {kColBytes, kColBytesShare}},
    {kSortBytes7, "7-day bytes", {kColBytes7, kColBytes7Share}},
    {kSortAlphabetical, "alphabetical", {kNoColumn, kNoColumn}},
    {kSortRandom, "random", {kNoColumn, kNoColumn}},
};

// Null for a value without a row; method_name then gives an empty name and method_missing gives
// false.
const MethodRow* method_row(uint8_t method) {
  for (const MethodRow& row : kMethods) {
    if (row.method == method) return &row;
  }
  return nullptr;
}

const char* method_name(uint8_t method) {
  const MethodRow* row = method_row(method);
  return row != nullptr ? row->name : "";
}

// The dates, alphabetical and random are left out, so that warn_mismatches can compare counts with
// counts.
bool is_count_method(uint8_t method) {
  return method == kSortRequests || method == kSortRequests7 || method == kSortPages || method == kSortPages7 ||
         method == kSortBytes || method == kSortBytes7;
}

bool is_pages_method(uint8_t method) { return method == kSortPages || method == kSortPages7; }
bool is_pages_or_bytes(uint8_t method) {
  return is_pages_method(method) || method == kSortBytes || method == kSortBytes7;
}

// A method with columns, none of which is in the list.
bool method_missing(uint8_t method, const ColumnSet present) {
  const MethodRow* row = method_row(method);
  // Alphabetical and random have kNoColumn in both places, so testing the first is enough, and it
  // keeps kNoColumn from being used as an index into the set.
  if (row == nullptr || row->columns[0] == kNoColumn) return false;
  return !present[row->columns[0]] && !present[row->columns[1]];
}

// Columns a kind of report cannot show, with the warning that says so.
struct DisallowedColumns {
  const char* letters;
  const char* message;
};

// In each of these rules the letters must agree with those named in the message, whose single %s
// takes the report's name.
constexpr DisallowedColumns kTimeColumns = {
    "CcDdEeQqSsN", "In %s, C, c, D, d, E, e, Q, q, S, s and N not allowed in COLS: ignoring them"};
constexpr DisallowedColumns kRequestColumns = {"PQ", "In %s, P and Q not allowed in COLS: ignoring them"};
constexpr DisallowedColumns kFileTypeColumns = {"PpQq", "In %s, P, p, Q and q not allowed in COLS: ignoring them"};
constexpr DisallowedColumns kCountOnlyColumns = {"PpQqBbCc",
                                                 "In %s, P, p, Q, q B, b, C and c not allowed in COLS: ignoring them"};
constexpr DisallowedColumns kNoIndexColumn = {"N", "In %s, N not allowed in COLS: ignoring it"};

// Compacts the list in place. The write position never passes the read position, so no code is
// overwritten before it is read, and the end marker is then written again after the last code
// kept.
void remove_columns(ColumnList& list, const char* letters) {
  uint8_t* kept = list.codes;
  for (const uint8_t* code = list.codes; *code != kColumnEnd; ++code) {
    if (std::strchr(letters, column_row(*code).letter) == nullptr) *kept++ = *code;
  }
  *kept = kColumnEnd;
}

// The first disallowed letter found removes all of the rule's letters with a single warning: a
// Request Report with both P and Q loses both after one message. Only the list changes; the
// presence set still shows what was configured.
void drop_disallowed(ColumnList& list, const ColumnSet present, const DisallowedColumns& rule, const char* report) {
  for (const char* letter = rule.letters; *letter != '\0'; ++letter) {
    if (present[column_of_letter(*letter)]) {
      warning('C', kStyleNormal, rule.message, report);
      remove_columns(list, rule.letters);
      return;
    }
  }
}

// Relies on the time reports having the lowest ids, with kTimeReportCount as the first id beyond
// them.
bool is_time_report(ReportId id) { return id < kTimeReportCount; }

bool is_count_only_report(ReportId id) {
  static constexpr ReportId kCountOnly[] = {
      kRedirectionReport, kFailureReport, kHostRedirectionReport, kHostFailureReport, kRedirectedReferrerReport,
      kFailedReferrerReport, kVirtualHostRedirectionReport, kVirtualHostFailureReport, kUserRedirectionReport,
      kUserFailureReport, kStatusCodeReport,
  };
  for (ReportId r : kCountOnly) {
    if (r == id) return true;
  }
  return false;
}

bool has_args_subitems(ReportId id) {
  return id == kRequestReport || id == kRedirectionReport || id == kFailureReport || id == kReferrerReport ||
         id == kRedirectedReferrerReport || id == kFailedReferrerReport;
}

// The settings of one non-time report, with the names its sub-item settings
// go by in messages.
struct ReportChoices {
  const char* report;
  // The reference members refer to the report's own entries in Settings, so assigning to one
  // changes the configuration itself.
  uint8_t& sort;
  FloorSpec& floor;
  uint8_t& chart;
  uint8_t& sub_sort;
  FloorSpec& sub_floor;
  // When false, the sub-item sort and floor are neither repaired nor compared.
  bool has_subitems;
  bool chart_counts;  // charts only exist in HTML
  const char* sub_sort_name;
  const char* sub_floor_name;
};

// Outside HTML the chart reads as off, whatever its setting, so that checks do not complain about
// a chart that will not be drawn.
uint8_t chart_in_checks(const ReportChoices& r) { return r.chart_counts ? r.chart : static_cast<uint8_t>(kChartOff); }

void check_time_report(Settings& s, ReportId id, const ColumnSet present) {
  ColumnList& list = s.rep.cols[id];
  const char* report = kReports[id].name;
  drop_disallowed(list, present, kTimeColumns, report);
  // An empty list would set off the GRAPH warning needlessly; check_report_columns reports it once
  // instead.
  if (list.codes[0] == kColumnEnd) return;
  char graph = static_cast<char>(s.rep.graph[id]);
  struct GraphRow {
    char upper, lower;
    ColumnCode column, other;
  };
  static constexpr GraphRow kGraphs[] = {{'R', 'r', kColRequests, kColRequestsShare},
                                         {'P', 'p', kColPages, kColPagesShare},
                                         {'B', 'b', kColBytes, kColBytesShare}};
  // Both cases of a GRAPH letter need the same columns, and one of the two is enough: 'R' or 'r'
  // is content with kColRequestsShare alone.
  for (const GraphRow& row : kGraphs) {
    if ((graph == row.upper || graph == row.lower) && !present[row.column] && !present[row.other])
      warning('D', kStyleNormal, "In %s, GRAPH (%c) isn't included in COLS", report, graph);
  }
}

// Request and File Type reports count no pages.
void repair_page_choices(ReportChoices& r, bool is_file_type) {
  // Keeps the period: pages becomes requests and 7-day pages becomes 7-day requests. Callers test
  // is_pages_method first, so the second result is reached only for kSortPages7.
  auto requests_for = [](uint8_t pages) -> uint8_t { return pages == kSortPages ? kSortRequests : kSortRequests7; };
  if (is_pages_method(r.sort)) {
    warning('C', kStyleNormal, "In %s, illegal SORTBY (%s): will sort by requests instead", r.report,
            method_name(r.sort));
    r.sort = requests_for(r.sort);
  }
  if (is_pages_method(r.floor.criterion)) {
    warning('C', kStyleNormal, "In %s, illegal FLOOR (%s): will use requests instead", r.report,
            method_name(r.floor.criterion));
    // Only the criterion changes here; the rest of the floor stays as configured, unlike in
    // repair_count_choices.
    r.floor.criterion = requests_for(r.floor.criterion);
  }
  if (r.has_subitems) {
    if (is_pages_method(r.sub_sort)) {
      warning('C', kStyleNormal, "In %s, illegal %s (%s): will sort by requests instead", r.report, r.sub_sort_name,
              method_name(r.sub_sort));
      r.sub_sort = requests_for(r.sub_sort);
    }
    if (is_pages_method(r.sub_floor.criterion)) {
      warning('C', kStyleNormal, "In %s, illegal %s (%s): will use requests instead", r.report, r.sub_floor_name,
              method_name(r.sub_floor.criterion));
      r.sub_floor.criterion = requests_for(r.sub_floor.criterion);
    }
  }
  // Unlike the sort and floor above, a 7-day pages chart also falls back to plain requests.
  if (is_file_type && is_pages_method(chart_in_checks(r))) {
    warning('C', kStyleNormal, "In %s, illegal CHART (%s): will chart by requests instead", r.report,
            method_name(r.chart));
    r.chart = kSortRequests;
  }
}

// Redirection, failure and status-code reports count requests only.
void repair_count_choices(ReportChoices& r) {
  // Plain and 7-day pages and bytes all become plain requests, while a sort by 7-day requests is
  // left alone.
  if (is_pages_or_bytes(r.sort)) {
    warning('C', kStyleNormal, "In %s, illegal SORTBY (%s): will sort by requests instead", r.report,
            method_name(r.sort));
    r.sort = kSortRequests;
  }
  if (is_pages_or_bytes(r.floor.criterion)) {
    warning('C', kStyleNormal, "In %s, illegal FLOOR (%s): will use -50r instead", r.report,
            method_name(r.floor.criterion));
    // Replaces the whole floor, not just its criterion, to match the -50r that the warning
    // announces.
    r.floor = FloorSpec{-50, 0, kSortRequests};
  }
  if (is_pages_or_bytes(chart_in_checks(r))) {
    warning('C', kStyleNormal, "In %s, illegal CHART (%s): will chart by requests instead", r.report,
            method_name(r.chart));
    r.chart = kSortRequests;
  }
  if (!r.has_subitems) return;
  if (is_pages_or_bytes(r.sub_sort)) {
    warning('C', kStyleNormal, "In %s, illegal %s (%s): will sort by requests instead", r.report, r.sub_sort_name,
            method_name(r.sub_sort));
    r.sub_sort = kSortRequests;
  }
  if (is_pages_or_bytes(r.sub_floor.criterion)) {
    warning('C', kStyleNormal, "In %s, illegal %s (%s): will use -1r instead", r.report, r.sub_floor_name,
            method_name(r.sub_floor.criterion));
    r.sub_floor = FloorSpec{-1, 0, kSortRequests};
  }
}

// Changes no setting. It expects the repairs to be done and a chart that follows the sort to be
// already resolved, or it would warn about values that are no longer in use.
void warn_mismatches(const ReportChoices& r, const ColumnSet present, bool list_empty) {
  const char* report = r.report;
  uint8_t sort = r.sort;
  uint8_t floor = r.floor.criterion;
  uint8_t chart = chart_in_checks(r);
  if (r.has_subitems) {
    // Sub-items sorted alphabetically or at random may differ from the main sort without a
    // warning. The reverse does warn: an alphabetical main sort with sub-items sorted by requests.
    if (sort != r.sub_sort && r.sub_sort != kSortAlphabetical && r.sub_sort != kSortRandom)
      warning('D', kStyleNormal, "In %s, SORTBY (%s) doesn't match %s (%s)", report, method_name(sort),
              r.sub_sort_name, method_name(r.sub_sort));
    if (floor != r.sub_floor.criterion)
      warning('D', kStyleNormal, "In %s, FLOOR (%s) doesn't match %s (%s)", report, method_name(floor),
              r.sub_floor_name, method_name(r.sub_floor.criterion));
  }
  // A sort by last date with a floor on first date is reported, but a sort by requests with a
  // floor on a date is not, since a count and a date are not compared.
  bool dates_crossed =
      (sort == kSortLastDate && floor == kSortFirstDate) || (sort == kSortFirstDate && floor == kSortLastDate);
  if ((is_count_method(sort) && is_count_method(floor) && sort != floor) || dates_crossed)
    warning('D', kStyleNormal, "In %s, SORTBY (%s) doesn't match FLOOR (%s)", report, method_name(sort),
            method_name(floor));
  // A sort by date, alphabetical or random has no quantity to chart, so any chart goes with it.
  if (chart != kChartOff && chart != sort && is_count_method(sort))
    warning('D', kStyleNormal, "In %s, CHART (%s) doesn't match SORTBY (%s)", report, method_name(chart),
            method_name(sort));
  if (present[kColNumber] && sort == kSortAlphabetical)
    warning('D', kStyleNormal, "In %s, column N with SORTBY ALPHABETICAL", report);
  if (present[kColNumber] && sort == kSortRandom)
    warning('D', kStyleNormal, "In %s, column N with SORTBY RANDOM", report);
  // Without columns each of the warnings below could appear, and the caller already says that the
  // report contains no COLS.
  if (list_empty) return;
  if (method_missing(sort, present))
    warning('D', kStyleNormal, "In %s, SORTBY (%s) isn't included in COLS", report, method_name(sort));
  if (method_missing(floor, present))
    warning('D', kStyleNormal, "In %s, FLOOR (%s) isn't included in COLS", report, method_name(floor));
  if (r.has_subitems) {
    if (method_missing(r.sub_sort, present))
      warning('D', kStyleNormal, "In %s, %s (%s) isn't included in COLS", report, r.sub_sort_name,
              method_name(r.sub_sort));
    if (method_missing(r.sub_floor.criterion, present))
      warning('D', kStyleNormal, "In %s, %s (%s) isn't included in COLS", report, r.sub_floor_name,
              method_name(r.sub_floor.criterion));
  }
  if (is_count_method(chart) && method_missing(chart, present))
    warning('D', kStyleNormal, "In %s, CHART (%s) isn't included in COLS", report, method_name(chart));
}

void check_other_report(Settings& s, ReportId id, const ColumnSet present) {
  ReportSettings& rep = s.rep;
  // Column lists are indexed by the report id itself, but the sort, floor, chart and sub-item
  // arrays by this index. Mixing the two would reach another report's settings.
  int g = generic_index(id);
  bool args = has_args_subitems(id);
  ReportChoices r{kReports[id].name,
                  rep.sortby[g],
                  rep.floor[g],
                  rep.chart[g],
                  rep.sub_sortby[g],
                  rep.sub_floor[g],
                  rep.sub_sortby[g] != kSortNone,
                  rep.output == kOutputHtml,
                  args ? "ARGSSORTBY" : "SUBSORTBY",
                  args ? "ARGSFLOOR" : "SUBFLOOR"};
  ColumnList& list = rep.cols[id];
  if (id == kRequestReport || id == kFileTypeReport) {
    drop_disallowed(list, present, id == kRequestReport ? kRequestColumns : kFileTypeColumns, r.report);
    repair_page_choices(r, id == kFileTypeReport);
  }
  // Neither report handled above is in the count-only list, so at most one of the two repairs
  // runs.
  if (is_count_only_report(id)) {
    drop_disallowed(list, present, kCountOnlyColumns, r.report);
    repair_count_choices(r);
  }
  // Has to follow the repairs and precede the mismatch checks: a sort by pages that was just
  // changed to requests gives a requests chart, which then agrees with it. A sort by last date
  // also gives a requests chart.
  if (rep.output == kOutputHtml && r.chart == kChartBySort)
    r.chart = is_count_method(r.sort) ? r.sort : static_cast<uint8_t>(kSortRequests);
  // These two lose only column N and skip the mismatch warnings.
  if (id == kFileSizeReport || id == kProcessingTimeReport) {
    drop_disallowed(list, present, kNoIndexColumn, r.report);
    return;
  }
  warn_mismatches(r, present, list.codes[0] == kColumnEnd);
}

}  // namespace

void check_report_columns(Settings& s) {
  for (const ReportId* id = s.rep.report_order; *id != kReportOrderEnd; ++id) {
    // The range test comes before report_on is read, so an id of kReportCount or more is skipped
    // without being used as an index.
    if (*id == kGeneralSummary || *id >= kReportCount || !s.rep.report_on[*id]) continue;
    // Starts cleared for each report, so columns of the previous one do not carry over.
    ColumnSet present = {};
    for (const uint8_t* code = s.rep.cols[*id].codes; *code != kColumnEnd; ++code) present[*code] = true;
    if (is_time_report(*id)) {
      check_time_report(s, *id, present);
    } else {
      check_other_report(s, *id, present);
    }
    // Looks at the list again after the checks, so it also catches one that drop_disallowed has
    // just emptied.
    if (s.rep.cols[*id].codes[0] == kColumnEnd) warning('D', kStyleNormal, "%s contains no COLS", kReports[*id].name);
  }
}
