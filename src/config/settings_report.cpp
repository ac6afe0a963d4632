/*
 * Prints the configuration as plain text, one part after another, from the settings record and the
 * global run and diagnostic values. settings_report fixes the order of the parts and calls a block
 * function for most of them; the blocks share line helpers that turn criterion codes, patterns,
 * floors and separator characters into words. One result passes between parts: report_order_block
 * counts the pie charts in use, and page_look_block needs that count later to decide on the chart
 * directory lines. Where a file is tested, its name is written first, so that the warning from
 * file_check lands directly beneath it.
 */
#include "config/settings_report.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/plain_file.h"
#include "config/arg_messages.h"
#include "config/command_line.h"
#include "config/file_names.h"
#include "input/format_listing.h"
#include "platform/platform.h"
#include "process/alias_list.h"
#include "process/include_list.h"
#include "process/regex.h"
#include "records/run_values.h"

namespace {

// Guards the rounding of floors read from decimal text.
constexpr double kFloorEpsilon = 0.00000001;

// A letter set is listed as "all" when it equals this string exactly, in this order.
constexpr const char* kAllLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The letters that name a class of messages or a General Summary line.
constexpr const char* kWarningClasses = "CDEFLMR";
constexpr const char* kDebugClasses = "CDFSUV";
constexpr const char* kGeneralSummaryLines = "BCDEFGHIJKLMN";

// Indexed by item kind, so the order must match that of item_include, item_alias and lowmem in the
// settings.
constexpr const char* kKindNames[kItemKinds] = {"virtual hosts", "files", "users", "referrers", "browsers", "hosts"};
constexpr const char* kMonthAbbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kWeekdayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                          "Saturday"};
// Indexed by DNS level. dns_block prints the lock file at level 3, the last word here.
constexpr const char* kDnsLevelWords[] = {"NONE", "READ", "LOOKUP", "WRITE"};
constexpr const char* kGotosWords[] = {"off", "on", "on at top and bottom only"};

// Each entry carries its own indent and line end, because compile_time_block writes it unchanged.
constexpr const char* kCompiledOptions[] = {
    "  Pie charts included\n",  "  Pipes included\n",         "  DNS lookups included\n",
    "  No DNS timeouts\n",      "  POSIX dirent included\n",  "  Using open() function\n",
};

// A text per criterion.
struct CriterionText {
  uint8_t criterion;
  const char* text;
};

// Returns the text of the first row with this criterion, or null when there is none. Callers rely
// on the null to pick another wording, so the table searched also decides the form of the
// sentence.
template <std::size_t N>
const char* text_of(const CriterionText (&rows)[N], uint8_t criterion) {
  for (const CriterionText& row : rows) {
    if (row.criterion == criterion) return row.text;
  }
  return nullptr;
}

// What a count criterion counts. The last row also stands for any value
// the table does not hold.
constexpr CriterionText kMeasures[] = {
    {kSortRequests, "requests"},
    {kSortRequests7, "requests in the last 7 days"},
    {kSortPages, "requests for pages"},
    {kSortPages7, "requests for pages in the last 7 days"},
    {kSortBytes, "bytes"},
    {kSortBytes7, "bytes in the last 7 days"},
};

// Never returns null, so the result can go straight into a %s. An unlisted criterion reads as
// "bytes in the last 7 days", the last row; adding a row at the end of kMeasures would change that
// fallback.
const char* measure_or_last(uint8_t criterion) {
  const char* text = text_of(kMeasures, criterion);
  return text != nullptr ? text : kMeasures[std::size(kMeasures) - 1].text;
}

// Orders that are not a count.
constexpr CriterionText kDateOrders[] = {
    {kSortLastDate, "date of last request"},
    {kSortFirstDate, "date of first request"},
};
constexpr CriterionText kSortWords[] = {
    {kSortAlphabetical, "alphabetically"},
    {kSortRandom, "randomly"},
};

// The unit of a plain floor, singular and plural.
struct CountUnit {
  uint8_t criterion;
  const char* one;
  const char* many;
  // Makes floor_count add " in the last 7 days" after the unit, which keeps the singular and
  // plural forms free of it.
  bool last_seven_days;
};
constexpr CountUnit kCountUnits[] = {
    {kSortRequests, "request", "requests", false},
    {kSortRequests7, "request", "requests", true},
    {kSortPages, "request for a page", "requests for pages", false},
    {kSortPages7, "request for a page", "requests for pages", true},
    {kSortBytes, "byte", "bytes", false},
    {kSortBytes7, "byte", "bytes", true},
};

// Falls back to the last row, as measure_or_last does, so both tables should end with the same
// criterion to describe an unlisted value alike.
const CountUnit& count_unit(uint8_t criterion) {
  for (const CountUnit& row : kCountUnits) {
    if (row.criterion == criterion) return row;
  }
  return kCountUnits[std::size(kCountUnits) - 1];
}

// The reports whose details show the sorting and floor of their sub-items.
constexpr ReportId kSubItemReports[] = {
    kRequestReport, kRedirectionReport,  kFailureReport,            kFileTypeReport,
    kDirectoryReport, kDomainReport,     kReferrerReport,           kReferringSiteReport,
    kRedirectedReferrerReport, kFailedReferrerReport, kBrowserSummary,
};

bool lists_sub_items(ReportId id) {
  for (ReportId row : kSubItemReports) {
    if (row == id) return true;
  }
  return false;
}

// Used before printing or comparing strings that may be null, since neither %s nor strcmp accepts
// a null pointer.
const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }


// ---- Blocks shared by several parts of the listing.

void letter_set_line(std::FILE* out, const char* label, const char* set, const char* classes) {
  std::fprintf(out, "%s on: ", label);
  set = text_or_empty(set);
  // This test comes before the filter below. Without it, a set holding the whole alphabet would be
  // listed as the full string of classes and not as "all".
  if (std::strcmp(set, kAllLetters) == 0) {
    std::fputs("all\n", out);
    return;
  }
  std::string shown;
  for (const char* c = set; *c != '\0'; ++c) {
    // Letters that name no class are dropped from the listing. With the classes "CDEFLMR", the set
    // "CXD" shows as "CD" and the set "X" as "none".
    if (std::strchr(classes, *c) != nullptr) shown += *c;
  }
  std::fputs(shown.empty() ? "none\n" : (shown + '\n').c_str(), out);
}

// A regular expression is stored with its prefix, and the length of that prefix tells whether case
// matters. The stored prefix is skipped and a uniform REGEXP: or REGEXPI: written in its place. An
// empty plain pattern becomes "[blanks]", as it would otherwise leave nothing to see on the line.
void print_pattern(std::FILE* out, const char* pattern, bool is_regex) {
  if (is_regex) {
    std::size_t prefix = regex_prefix_length(pattern);
    std::fputs(regex_prefix_is_caseless(prefix) ? "REGEXPI:" : "REGEXP:", out);
    std::fputs(pattern + prefix, out);
    return;
  }
  std::fputs(*pattern == '\0' ? "[blanks]" : pattern, out);
}

// The sign of the type gives the direction: negative excludes, anything else includes.
bool is_exclude(const IncludeEntry& entry) { return entry.type < 0; }
// Integer division drops the fraction towards zero, so -1, 0 and 1 are plain patterns, while 2 and
// above or -2 and below are regular expressions, whatever the direction.
bool is_regex_entry(const IncludeEntry& entry) { return entry.type / 2 != 0; }

// The list holds the newest command first; the listing shows command order.
void include_block(std::FILE* out, const IncludeEntry* list, const char* name, const char* indent) {
  if (list == nullptr) return;
  // The entries are gathered as pointers and walked backwards, which gives command order without
  // relinking the list.
  std::vector<const IncludeEntry*> in_order;
  for (const IncludeEntry* entry = list; entry != nullptr; entry = entry->next) in_order.push_back(entry);
  std::fprintf(out, "%sIncluding (+) and excluding (-) the following %s:\n", indent, name);
  // The oldest command sets the starting state. If it excludes, everything counts as included
  // before it, and the other way round: a first "-" entry gives "All included, then". The null
  // test above guarantees that back() has an element.
  const IncludeEntry& oldest = *in_order.back();
  std::fprintf(out, "%s  All %scluded, then\n", indent, is_exclude(oldest) ? "in" : "ex");
  for (auto it = in_order.rbegin(); it != in_order.rend(); ++it) {
    const IncludeEntry& entry = **it;
    std::fprintf(out, "%s  %c ", indent, is_exclude(entry) ? '-' : '+');
    print_pattern(out, entry.pattern, is_regex_entry(entry));
    std::fputc('\n', out);
  }
}

// Captures are numbered from 1 as the user wrote them: group n of an
// expression sits in slot 2n, the n-th star of a wildcard in slot 2(n-1).
int capture_number(int8_t slot, bool is_regex) { return is_regex ? slot / 2 : slot / 2 + 1; }

// By the time of the listing the alias lists are in command order already.
void alias_block(std::FILE* out, const AliasEntry* list, const char* name, const char* indent) {
  if (list == nullptr) return;
  std::fprintf(out, "%sAliasing %s as follows:\n", indent, name);
  for (const AliasEntry* entry = list; entry != nullptr; entry = entry->next) {
    std::fprintf(out, "%s  ", indent);
    if (entry->is_regex) {
      print_pattern(out, entry->from, true);
    } else {
      // A plain source is written as it is, without print_pattern, so an empty one shows as
      // nothing and not as "[blanks]".
      std::fputs(entry->from, out);
    }
    std::fputs(" -> ", out);
    // The replacement is a chain of pieces, each a literal text followed by an optional capture;
    // -1 marks a piece without one. For a wildcard alias, the text "/new/" with slot 0 is listed
    // as "/new/$1"; for a regular expression, slot 2 gives $1.
    for (const SubstSegment* piece = entry->to; piece != nullptr; piece = piece->next) {
      std::fputs(text_or_empty(piece->text), out);
      if (piece->capture != -1) std::fprintf(out, "$%d", capture_number(piece->capture, entry->is_regex));
    }
    std::fputc('\n', out);
  }
}

// Prints each pair as the first string, a space, the infix and the second string, in list order.
// With the infix "arg=", a pair of "host" and "q" reads "  host arg=q". A null list prints
// nothing, not even the label.
void pair_block(std::FILE* out, const PairEntry* list, const char* label, const char* infix) {
  if (list == nullptr) return;
  std::fprintf(out, "%s as follows:\n", label);
  for (const PairEntry* pair = list; pair != nullptr; pair = pair->next)
    std::fprintf(out, "  %s %s%s\n", pair->first, infix, pair->second);
}

// Three values cannot be shown as themselves: 0 stands for no character, a space would be
// invisible, and 255 means that the language file supplies the character.
void character_line(std::FILE* out, uint8_t value, const char* label) {
  switch (value) {
    case 0: std::fprintf(out, "The %s is: [none]\n", label); break;
    case ' ': std::fprintf(out, "The %s is: [space]\n", label); break;
    case 255: std::fprintf(out, "The %s is: [from language file]\n", label); break;
    default: std::fprintf(out, "The %s is: %c\n", label, value); break;
  }
}

// ---- Report details.

void columns_line(std::FILE* out, const ColumnList& cols) {
  std::fputs("    Columns:", out);
  // An end mark in the first slot means an empty list, which gets its own word so that the line
  // does not look cut off.
  if (cols.codes[0] == kColumnEnd) {
    std::fputs(" <none>\n", out);
    return;
  }
  // Stops at the end mark, or after slot kMaxColumns if no mark was met.
  for (int i = 0; i <= kMaxColumns && cols.codes[i] != kColumnEnd; ++i) {
    uint8_t code = cols.codes[i];
    // column_row is asked only about codes within this range; any other code is passed over
    // silently.
    if (code >= kColRequests && code <= kColNumber) std::fputs(column_row(code).listing_name, out);
  }
  std::fputc('\n', out);
}

// "number of requests", "date of last request", ...
void print_order(std::FILE* out, uint8_t criterion) {
  const char* order = text_of(kDateOrders, criterion);
  if (order != nullptr) {
    std::fputs(order, out);
  } else {
    std::fprintf(out, "number of %s", measure_or_last(criterion));
  }
}

// Completes a line begun by the lead: a word such as "randomly" follows it directly, while dates
// and counts need "by" first. The lead "    Sorting " with kSortRequests gives "    Sorting by
// number of requests".
void sorting_line(std::FILE* out, const char* lead, uint8_t criterion) {
  std::fputs(lead, out);
  const char* word = text_of(kSortWords, criterion);
  if (word != nullptr) {
    std::fputs(word, out);
  } else {
    std::fputs("by ", out);
    print_order(out, criterion);
  }
  std::fputc('\n', out);
}

// A chart setting is either kChartOff or a criterion. The criterion is worded through kMeasures,
// so one not listed there reads as the last row.
void chart_line(std::FILE* out, uint8_t chart) {
  if (chart == kChartOff) {
    std::fputs("    No pie chart\n", out);
    return;
  }
  std::fprintf(out, "    Plotting pie chart by number of %s\n", measure_or_last(chart));
}

// Here the floor value is a date code held in a double, not a count, so it is converted back
// before formatting.
void floor_since_date(std::FILE* out, const FloorSpec& floor) {
  std::fputs(floor.criterion == kSortLastDate ? "items with requests since " : "items with first request since ",
             out);
  constexpr const char* kFormat = "%d/%m/%y at %H:%n";
  // The text is measured first with the same format and flag, and one byte is added for the
  // terminator. A change to either argument must be made in both calls, or the buffer may be too
  // small.
  std::string buffer(format_date_length(kFormat, false) + 1, '\0');
  std::fputs(format_date_code(buffer.data(), kFormat, static_cast<DateCode>(floor.value), false), out);
  std::fputc('\n', out);
}

// The qualifier decides what the number is measured against: '%' the total, ':' the largest item,
// and any other character is taken as the prefix of a byte unit. A value of 100 with qualifier 'k'
// and kSortBytes is listed as "100 kbytes".
void floor_with_qualifier(std::FILE* out, const FloorSpec& floor) {
  print_decimal(out, floor.value);
  switch (floor.qualifier) {
    case '%':
      std::fprintf(out, "%% of the %s\n", measure_or_last(floor.criterion));
      return;
    case ':': {
      const char* measure = text_of(kMeasures, floor.criterion);
      if (measure != nullptr) std::fprintf(out, "%% of the maximum number of %s\n", measure);
      return;
    }
    default:
      std::fprintf(out, " %cbytes%s\n", floor.qualifier, floor.criterion == kSortBytes ? "" : " in the last 7 days");
      return;
  }
}

// The whole count a positive floor stands for; one beyond what a count can
// hold lists as the largest count rather than wrapping.
unsigned long whole_count(double value) {
  constexpr unsigned long kLargest = std::numeric_limits<unsigned long>::max();
  double whole = std::floor(value);
  // Where unsigned long has 64 bits, the largest value becomes 2^64 when converted to double, one
  // more than the type can hold. The test therefore needs >=, since casting a double out of range
  // is undefined.
  return whole >= static_cast<double>(kLargest) ? kLargest : static_cast<unsigned long>(whole);
}

// The epsilon goes in before rounding down, so a floor of 1.999999999 still counts as 2. Singular
// or plural is chosen from the rounded number: 1 with kSortRequests gives "1 request".
void floor_count(std::FILE* out, const FloorSpec& floor) {
  unsigned long n = whole_count(floor.value + kFloorEpsilon);
  const CountUnit& unit = count_unit(floor.criterion);
  std::fprintf(out, "%lu %s%s\n", n, n == 1 ? unit.one : unit.many, unit.last_seven_days ? " in the last 7 days" : "");
}

// A negative floor asks for that many leading items. Subtracting it from the epsilon turns it
// positive and guards the rounding in one step: -50 becomes 50.00000001 and prints as "Top 50
// items by ", followed by the order.
void floor_top(std::FILE* out, const FloorSpec& floor) {
  unsigned long n = whole_count(kFloorEpsilon - floor.value);
  std::fprintf(out, "Top %lu item%s by ", n, n == 1 ? "" : "s");
  print_order(out, floor.criterion);
  std::fputc('\n', out);
}

void floor_line(std::FILE* out, const char* lead, const FloorSpec& floor) {
  std::fputs(lead, out);
  bool by_date = floor.criterion == kSortLastDate || floor.criterion == kSortFirstDate;
  // Dates are tested before the zero test, because their value is a point in time and would make
  // no sense as a count. A negative value skips this branch even with a date criterion and becomes
  // a "Top" line.
  if (floor.value >= 0 && by_date) {
    floor_since_date(out, floor);
  } else if (floor.value >= 0 && floor.value <= kFloorEpsilon) {
    std::fputs("[all items]\n", out);
  } else if (floor.value > kFloorEpsilon && floor.qualifier != 0) {
    floor_with_qualifier(out, floor);
  } else if (floor.value > kFloorEpsilon) {
    floor_count(out, floor);
  } else {
    floor_top(out, floor);
  }
}

void time_report_details(std::FILE* out, const ReportSettings& rep, ReportId id) {
  columns_line(out, rep.cols[id]);
  std::fputs("    Maximum number of rows: ", out);
  // A row limit of 0 means no limit.
  if (rep.rows[id] == 0) {
    std::fputs("unlimited\n", out);
  } else {
    std::fprintf(out, "%u\n", rep.rows[id]);
  }
  std::fputs("    Graphing by ", out);
  // The letter counts in either case; any value other than R or P is listed as bytes.
  switch (rep.graph[id]) {
    case 'R':
    case 'r': std::fputs("requests\n", out); break;
    case 'P':
    case 'p': std::fputs("requests for pages\n", out); break;
    default: std::fputs("bytes\n", out); break;
  }
  std::fprintf(out, "    Displaying %s dates at top\n", rep.back[id] ? "latest" : "earliest");
}

void generic_report_details(std::FILE* out, const Settings& s, ReportId id) {
  const ReportSettings& rep = s.rep;
  // The per-report arrays below, except the columns, are indexed by this number and not by the
  // report id.
  int g = generic_index(id);
  columns_line(out, rep.cols[id]);
  // These two reports end after the chart line: no sorting, floor, include or alias lines are
  // listed for them.
  if (id == kFileSizeReport || id == kProcessingTimeReport) {
    chart_line(out, rep.chart[g]);
    return;
  }
  sorting_line(out, "    Sorting ", rep.sortby[g]);
  floor_line(out, "    Floor is: ", rep.floor[g]);
  if (lists_sub_items(id)) {
    sorting_line(out, "    Sorting sub-items ", rep.sub_sortby[g]);
    floor_line(out, "    Floor for sub-items is: ", rep.sub_floor[g]);
  }
  chart_line(out, rep.chart[g]);
  include_block(out, s.report_include[g], "in the report", "    ");
  alias_block(out, s.report_alias[g], "in the report", "    ");
  include_block(out, s.link_include[g], "links in the report", "    ");
}

// Report ids fall into three groups: those below kTimeReportCount, the General Summary, and the
// rest, which must have a valid generic index. The first two have to be ruled out before
// generic_report_details is called.
void report_details(std::FILE* out, const Settings& s, ReportId id) {
  if (id < kTimeReportCount) {
    time_report_details(out, s.rep, id);
  } else if (id == kGeneralSummary) {
    letter_set_line(out, "    General Summary lines", s.rep.gensumlines, kGeneralSummaryLines);
  } else {
    generic_report_details(out, s, id);
  }
}

// Returns how many reports that are on draw a pie chart.
int report_order_block(std::FILE* out, const Settings& s) {
  std::fputs("Report order is as follows:\n", out);
  int charts = 0;
  // The order array has no separate length and must end with kReportOrderEnd.
  for (const ReportId* id = s.rep.report_order; *id != kReportOrderEnd; ++id) {
    bool on = s.rep.report_on[*id] != 0;
    std::fprintf(out, "  %s [%s]\n", kReports[*id].name, on ? "ON" : "OFF");
    // A report that is off keeps its line in the order but gets no details and does not count
    // towards the charts.
    if (!on) continue;
    report_details(out, s, *id);
    // The id test must stay first, since the chart array is indexed by generic_index and time
    // reports have no place in it.
    if (*id >= kFirstGenericReport && s.rep.chart[generic_index(*id)] != kChartOff) ++charts;
  }
  return charts;
}

// ---- The parts of the listing, in their order.

void version_block(std::FILE* out) {
  std::fprintf(out, "This is vantrel version %s\n", platform::kVersion);
  std::fprintf(out, "For more information see readme.txt and quorix at %s\n\n", kHomePage);
}

void compile_time_block(std::FILE* out) {
  std::fputs("Compile-time optional code:\n", out);
  for (const char* line : kCompiledOptions) std::fputs(line, out);
  std::fputs("Compile-time variables:\n", out);
  // The returned string belongs to this function and is released with free, so it has to be used
  // for both the line and the check before that.
  char* default_file = name_in_progdir(nullptr, "", kDefaultConfigFile);
  std::fprintf(out, "  Default configuration file: %s\n", default_file);
  file_check(out, default_file);
  std::free(default_file);
  std::fprintf(out, "  Madatory configuration file: %s\n", kMandatoryConfigFile);
}

void config_files_block(std::FILE* out, const Settings& s) {
  std::fputs("Configuration files read:\n", out);
  if (s.config_files_read == nullptr) std::fputs("  none\n", out);
  for (const StringEntry* file = s.config_files_read; file != nullptr; file = file->next) {
    if (names_stdin(file->text)) {
      std::fputs("  standard input\n", out);
    } else {
      std::fprintf(out, "  %s\n", file->text);
    }
  }
}

// A frequency of 0 means no progress reports, and then no line is written at all.
void progress_line(std::FILE* out) {
  if (g_run.progress_freq == 1) {
    std::fputs("Reporting progress every line\n", out);
  } else if (g_run.progress_freq > 1) {
    std::fprintf(out, "Reporting progress every %lu lines\n", static_cast<unsigned long>(g_run.progress_freq));
  }
}

// Supplies just the plus sign, because %d already writes the minus of a negative offset.
const char* sign_of(int32_t value) { return value > 0 ? "+" : ""; }

void file_list_block(std::FILE* out, const LogfileEntry* list, const char* kind, bool logfiles) {
  std::fprintf(out, "Reading %sfiles:\n", kind);
  if (list == nullptr) std::fputs("  none\n", out);
  for (const LogfileEntry* entry = list; entry != nullptr; entry = entry->next) {
    std::fprintf(out, "  %s\n", entry->name);
    file_check(out, entry->name);
    // Cache files stop here; the format and the time offset are listed for logfiles alone.
    if (!logfiles) continue;
    std::fputs("    Logfile format:\n", out);
    print_format_list(out, entry->formats);
    if (entry->time_offset != 0)
      std::fprintf(out, "    Times in logfile offset by %s%d minutes\n", sign_of(entry->time_offset),
                   entry->time_offset);
  }
}

// A date code counts minutes. Whole days give the calendar date, and the remainder gives the time:
// 605 minutes into a day prints as 10:05. The month indexes a table starting at Jan, so it counts
// from 0.
void print_bound(std::FILE* out, const char* word, DateCode code) {
  CalendarDay date = date_parts_of_day(code / kMinutesPerDay);
  std::fprintf(out, " %s %02u/%s/%u at %02u:%02u", word, date.day, kMonthAbbreviations[date.month % 12], date.year,
               code % kMinutesPerDay / 60, code % 60);
}

// Each bound has a sentinel meaning "not set", and an unset one is left out of the line. With
// neither set, the sentinels must not reach print_bound, which would print them as real dates.
void dates_line(std::FILE* out, const DateWindow& window) {
  bool has_from = window.from != kNoLowerBound;
  bool has_to = window.to != kNoUpperBound;
  if (!has_from && !has_to) {
    std::fputs("Analysing all dates\n", out);
    return;
  }
  std::fputs("Analysing dates", out);
  if (has_from) print_bound(out, "from", window.from);
  if (has_to) print_bound(out, "to", window.to);
  std::fputc('\n', out);
}

void status_block(std::FILE* out, const Settings& s) {
  constexpr int kFirst = 100;
  constexpr int kLast = 599;
  auto excluded = [&s](int code) { return s.status_class[code] == kExcludedClass; };
  // The whole range is scanned first, so that with no code excluded the block prints nothing.
  bool any_excluded = false;
  for (int code = kFirst; code <= kLast; ++code) any_excluded |= excluded(code);
  if (!any_excluded) return;
  std::fputs("Including only the following status codes:\n  ", out);
  bool first_run = true;
  for (int code = kFirst; code <= kLast; ++code) {
    if (excluded(code)) continue;
    // Extends the run while the next code is still included, never past 599. If 200 to 299 and 304
    // are the included codes, the line reads "200-299,304"; a run of one code is shown without a
    // dash.
    int end = code;
    while (end < kLast && !excluded(end + 1)) ++end;
    if (!first_run) std::fputc(',', out);
    if (end == code) {
      std::fprintf(out, "%d", code);
    } else {
      std::fprintf(out, "%d-%d", code, end);
    }
    first_run = false;
    // Continues after the run. The loop then steps to end + 1, which is either excluded or past
    // the range, so no code is listed twice.
    code = end;
  }
  // Still true when no run was found, which means that every code in the range is excluded.
  if (first_run) std::fputs("none", out);
  std::fputc('\n', out);
}

void search_engine_blocks(std::FILE* out, const Settings& s) {
  // Each engine list is shown if either its query report or its word report is on, as neither list
  // matters to the other pair.
  const OnOff* on = s.rep.report_on;
  if (on[kSearchQueryReport] || on[kSearchWordReport]) pair_block(out, s.searchengine, "Search engines", "arg=");
  if (on[kInternalSearchQueryReport] || on[kInternalSearchWordReport])
    pair_block(out, s.intsearchengine, "Internal search engines", "arg=");
}

void lowmem_block(std::FILE* out, const Settings& s) {
  bool any = false;
  for (uint8_t level : s.lowmem) any |= level != 0;
  if (!any) {
    std::fputs("No LOWMEM commands in operation\n", out);
    return;
  }
  std::fputs("LOWMEM settings are:\n", out);
  // Once one level is nonzero, the zero levels are listed too, so that each kind has a line.
  for (int k = 0; k < kItemKinds; ++k) std::fprintf(out, "  %s: %d\n", kKindNames[k], s.lowmem[k]);
}

void dns_block(std::FILE* out) {
  // A level beyond the word table is treated as 0, so the lookup stays in bounds and the block
  // ends after "NONE".
  uint8_t level = g_run.dns_level < std::size(kDnsLevelWords) ? g_run.dns_level : 0;
  std::fprintf(out, "DNS level is %s\n", kDnsLevelWords[level]);
  if (level == 0) return;
  std::fprintf(out, "DNS file is %s\n", text_or_empty(g_run.dnsfile));
  if (level == 3) std::fprintf(out, "DNS lock file is %s\n", text_or_empty(g_run.dnslockfile));
  std::fprintf(out, "Resolved DNS entries rechecked if older than %u hours\n", g_run.dns_good_hours);
  std::fprintf(out, "Unresolved DNS entries rechecked if older than %u hours\n", g_run.dns_bad_hours);
}

void names_block(std::FILE* out, const Settings& s) {
  std::fprintf(out, "Filenames are case %s\n", s.case_insensitive ? "insensitive" : "sensitive");
  const char* suffix = text_or_empty(s.dirsuffix);
  if (*suffix == '\0') {
    std::fputs("No DIRSUFFIX\n", out);
  } else {
    std::fprintf(out, "DIRSUFFIX %s\n", suffix);
  }
}

void output_files_block(std::FILE* out, const ReportSettings& rep) {
  const char* outfile = text_or_empty(rep.outfile);
  std::fprintf(out, "Output file is %s\n", names_stdout(outfile) ? "stdout" : outfile);
  const char* cache = text_or_empty(rep.cacheoutfile);
  if (std::strcmp(cache, "none") == 0) {
    std::fputs("No cache output file\n", out);
  } else {
    std::fprintf(out, "Cache output file is %s\n", names_stdout(cache) ? "stdout" : cache);
  }
}

// The format comes from the caller and must hold exactly one %s and the line end. A null name is
// shown and checked as an empty one.
void named_file_line(std::FILE* out, const char* format, const char* name) {
  std::fprintf(out, format, text_or_empty(name));
  file_check(out, text_or_empty(name));
}

// Three outcomes: switched off, on with a file to check, or on without a file, which the listing
// reports as off with the reason.
void descriptions_line(std::FILE* out, const ReportSettings& rep) {
  if (!rep.descriptions) {
    std::fputs("Report descriptions are off\n", out);
  } else if (rep.descfile != nullptr) {
    named_file_line(out, "Report descriptions file is %s\n", rep.descfile);
  } else {
    std::fputs("Report descriptions are off (no descriptions file)\n", out);
  }
}

// HEADERFILE and FOOTERFILE "none" are read in any case, as finalisation reads them.
void page_part_line(std::FILE* out, const char* name, const char* none_line, const char* format) {
  if (name == nullptr || same_word(name, "none")) {
    std::fputs(none_line, out);
  } else {
    named_file_line(out, format, name);
  }
}

// For values that are shown but not opened, such as links. Here "none" must match exactly in lower
// case, unlike in page_part_line.
void optional_value_line(std::FILE* out, const char* value, const char* none_line, const char* format) {
  if (value == nullptr || std::strcmp(value, "none") == 0) {
    std::fputs(none_line, out);
  } else {
    std::fprintf(out, format, value);
  }
}

void page_look_block(std::FILE* out, const ReportSettings& rep, int charts) {
  // A setting outside the word table is shown as "off", which keeps the index in bounds.
  std::fprintf(out, "Go To lines are %s\n", kGotosWords[rep.gotos < std::size(kGotosWords) ? rep.gotos : 0]);
  descriptions_line(out, rep);
  std::fprintf(out, "Report spans are %s\n", rep.reportspan ? "ON" : "OFF");
  if (rep.reportspan) std::fprintf(out, "Report span threshold is %u minutes\n", rep.reportspan_threshold);
  std::fputs("Output style is HTML\n", out);
  optional_value_line(out, rep.stylesheet, "No style sheet\n", "Style sheet is %s\n");
  if (g_diag.cgi) std::fputs("Including CGI header lines\n", out);
  page_part_line(out, rep.headerfile, "No header file\n", "Header file is %s\n");
  page_part_line(out, rep.footerfile, "No footer file\n", "Footer file is %s\n");
  std::fprintf(out, "Host name for title is %s\n", text_or_empty(rep.hostname));
  optional_value_line(out, rep.hosturl, "Host name unlinked\n", "Host name linked to %s\n");
  optional_value_line(out, rep.logo, "No logo for title line\n", "Logo for title line is %s\n");
  std::fprintf(out, "URL of image directory is %s\n", text_or_empty(rep.imagedir));
  // The chart directories matter only if an active report draws a chart. The URL line is dropped
  // when it is empty, while the local location is printed even then.
  if (charts != 0) {
    if (rep.chartdir != nullptr && *rep.chartdir != '\0')
      std::fprintf(out, "URL of pie chart directory is %s\n", rep.chartdir);
    std::fprintf(out, "Local location of pie chart directory is %s\n", text_or_empty(rep.localchartdir));
  }
  std::fprintf(out, "Displaying %s bytes\n", rep.rawbytes ? "exact" : "abbreviated");
}

void characters_block(std::FILE* out, const ReportSettings& rep) {
  std::fprintf(out, "The character for graph plotting is: %c\n", rep.markchar);
  character_line(out, rep.sepchar, "thousands separator");
  character_line(out, rep.repsepchar, "thousands separator in tables");
  character_line(out, rep.decpoint, "decimal point");
  std::fprintf(out, "The page width is %d\n", static_cast<int>(rep.page_width));
  std::fprintf(out, "The minimum graph width is %d\n", static_cast<int>(rep.min_graph_width));
  // The remainder keeps the index within the seven names; 0 is Sunday.
  std::fprintf(out, "Weeks begin on %s\n", kWeekdayNames[rep.weekbeginson % 7]);
}

void report_section(std::FILE* out, const Settings& s) {
  // Has to run before page_look_block, which takes the chart count it returns.
  int charts = report_order_block(out, s);
  output_files_block(out, s.rep);
  named_file_line(out, "Language file is %s\n", s.rep.langfile);
  named_file_line(out, "Domains file is %s\n", s.rep.domainsfile);
  page_look_block(out, s.rep, charts);
  characters_block(out, s.rep);
}

// ---- decimals ----

constexpr double kRoundingNudge = 0.000005;
// Wider than the nudge, so errors that grow tenfold with each multiplication in decimals_needed
// are still accepted as whole.
constexpr double kWholeTolerance = 0.00001;
constexpr double kPrintNudge = 0.00000001;
// Beyond this many decimals the scaled fraction no longer fits a 64-bit integer.
constexpr int kMostDecimals = 15;

// Compares x with the whole number at or just above it: the nudge lifts 2.9999999 over 3 before
// rounding down, leaving a difference of 0.0000001, so it counts as whole.
bool near_whole(double x) { return std::fabs(x - std::floor(x + kRoundingNudge)) <= kWholeTolerance; }

// Shifts the fraction left one decimal at a time until it is whole. For 12.25 the fraction goes
// 0.25, 2.5, 25, giving 2 digits. A value such as one third never gets there and stops at
// kMostDecimals.
int decimals_needed(double value) {
  double fraction = value - std::floor(value);
  int digits = 0;
  while (digits < kMostDecimals && !near_whole(fraction)) {
    fraction *= 10;
    ++digits;
  }
  return digits;
}

}  // namespace

void print_decimal(std::FILE* stream, double value) {
  int digits = decimals_needed(value);
  if (digits == 0) {
    // Also reached by values a hair below a whole number: 2.9999999 needs no decimals and is
    // rounded to "3" by the format.
    std::fprintf(stream, "%.0f", value + kPrintNudge);
    return;
  }
  double whole = std::floor(value);
  double scaled = (value - whole) * std::pow(10.0, digits);
  // The cast cuts off the rest, so the nudge keeps 28.999999999 from becoming 28. The zero padding
  // to the digit count preserves leading zeros: 3.05 has 2 digits and a scaled fraction of 5, and
  // prints as "3.05", not "3.5".
  std::fprintf(stream, "%.0f.%0*lld", whole, digits, static_cast<long long>(scaled + kPrintNudge));
}

// Opens the file and closes it at once without reading, so success is silent.
void file_check(std::FILE* out, const char* name) {
  if (names_stdin(name)) return;
  std::FILE* file = platform::open_for_reading(name);
  if (file == nullptr) {
    std::fputs("    Warning: cannot open that file\n", out);
    return;
  }
  std::fclose(file);
}

void settings_report(Settings& s) { settings_report(s, stdout); }

void settings_report(Settings& s, std::FILE* out) {
  // Must come before any other output: the empty line ends the CGI headers, and text written
  // earlier would be taken as part of them.
  if (g_diag.cgi) std::fputs("Content-Type: text/plain\n\n", out);
  version_block(out);
  compile_time_block(out);
  config_files_block(out, s);
  letter_set_line(out, "Warning types", g_diag.warning_classes, kWarningClasses);
  letter_set_line(out, "Debugging types", g_diag.debug_classes, kDebugClasses);
  progress_line(out);
  file_list_block(out, s.cachefiles, "cache ", false);
  file_list_block(out, s.logfiles, "log", true);
  if (g_run.uncompress != nullptr) pair_block(out, g_run.uncompress, "Uncompressing files", "by ");
  dates_line(out, s.window);
  if (g_run.timeoffset != 0)
    std::fprintf(out, "Local computer time offset by %s%d minutes\n", sign_of(g_run.timeoffset), g_run.timeoffset);
  for (int k = 0; k < kItemKinds; ++k) include_block(out, s.item_include[k], kKindNames[k], "");
  status_block(out, s);
  include_block(out, s.page_include, "as pages", "");
  include_block(out, s.args_include, "search arguments", "");
  include_block(out, s.refargs_include, "referrer search arguments", "");
  // Robot patterns are listed only if the Operating System Report is on.
  if (s.rep.report_on[kOperatingSystemReport]) include_block(out, s.robot_include, "as robots", "");
  search_engine_blocks(out, s);
  for (int k = 0; k < kItemKinds; ++k) alias_block(out, s.item_alias[k], kKindNames[k], "");
  lowmem_block(out, s);
  dns_block(out);
  names_block(out, s);
  report_section(out, s);
}
