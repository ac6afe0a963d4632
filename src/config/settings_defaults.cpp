/*
 * Fills the process-wide state and one Settings record with their starting values. global_init has
 * to run first, since it sets up the pool from which make_defaults carves its format heads.
 * make_defaults is a fixed series of small steps that share the record and g_run: plain values are
 * assigned, while values with a syntax of their own go through config_dispatch as a keyword and
 * its text. Constant tables with one row per report feed several of the steps, so most of a
 * report's defaults sit side by side. List heads are cleared before the commands that add to them
 * are dispatched.
 */
#include "config/settings_defaults.h"

#include <cstdio>
#include <string>

#include "base/diagnostics.h"
#include "base/exit_path.h"
#include "base/hash_table.h"
#include "base/mem_pool.h"
#include "config/command_table.h"
#include "config/config_reader.h"
#include "platform/platform.h"
#include "process/canonicalise.h"
#include "process/item_trees.h"
#include "process/search_query.h"
#include "records/date_codes.h"
#include "records/run_values.h"

namespace {

// ---- Default values, one row per report ----

struct TimeReportDefaults {
  // Indexes report_on, graph, back and rows directly, without generic_index.
  ReportId id;
  OnOff on;
  const char* cols_keyword;
  const char* cols;
  uint32_t rows;  // 0: unlimited
};

// Walked by default_columns for the commands, then twice by default_report_switches for the plain
// values. A time report without a row here would be left with its switch, graph, back and row
// limit unset.
constexpr TimeReportDefaults kTimeReportDefaults[] = {
    {kYearly, 0, "YEARCOLS", "RP", 0},
    {kQuarterly, 0, "QUARTERLYCOLS", "RP", 0},
    {kMonthly, 1, "MONTHCOLS", "RP", 0},
    {kWeekly, 0, "WEEKCOLS", "RP", 0},
    {kDailyReport, 0, "DAYREPCOLS", "RP", 42},
    {kDailySummary, 1, "DAYSUMCOLS", "RP", 0},
    {kHourlyReport, 0, "HOURREPCOLS", "RP", 72},
    {kHourlySummary, 1, "HOURSUMCOLS", "RP", 0},
    {kWeekHour, 0, "WEEKHOURCOLS", "RP", 0},
    {kQuarterReport, 0, "QUARTERREPCOLS", "RP", 96},
    {kQuarterSummary, 0, "QUARTERSUMCOLS", "RP", 0},
    {kFiveReport, 0, "FIVEREPCOLS", "RP", 288},
    {kFiveSummary, 0, "FIVESUMCOLS", "RP", 0},
};

struct GenericReportDefaults {
  // Indexes report_on as it stands, but the sorting arrays only through generic_index.
  ReportId id;
  OnOff on;
  const char* cols_keyword;
  const char* cols;
  uint8_t sortby;
  const char* floor_keyword;  // null: the report has no floor
  // Command text for the floor handler, null exactly where floor_keyword is null.
  const char* floor;
  uint8_t sub_sortby;  // kSortNone: the report has no sub-items
  // Null exactly where sub_sortby is kSortNone, so change the two together.
  const char* sub_floor_keyword;
  const char* sub_floor;
};

// In the order the defaults are applied: the COLS commands walk it once, and
// the FLOOR commands (each floor followed by its sub-item floor) once more.
constexpr GenericReportDefaults kGenericReportDefaults[] = {
    {kRequestReport, 1, "REQCOLS", "RbD", kSortRequests, "REQFLOOR", "20r", kSortRequests, "REQARGSFLOOR", "10r"},
    {kRedirectionReport, 0, "REDIRCOLS", "R", kSortRequests, "REDIRFLOOR", "-30r", kSortRequests, "REDIRARGSFLOOR",
     "10r"},
    {kFailureReport, 0, "FAILCOLS", "R", kSortRequests, "FAILFLOOR", "-30r", kSortRequests, "FAILARGSFLOOR", "10r"},
    {kFileTypeReport, 1, "TYPECOLS", "Rb", kSortBytes, "TYPEFLOOR", "0.1%b", kSortBytes, "SUBTYPEFLOOR", "0.1%b"},
    {kFileSizeReport, 1, "SIZECOLS", "Rb", kSortAlphabetical, nullptr, nullptr, kSortNone, nullptr, nullptr},
    {kProcessingTimeReport, 0, "PROCTIMECOLS", "R", kSortAlphabetical, nullptr, nullptr, kSortNone, nullptr, nullptr},
    {kDirectoryReport, 1, "DIRCOLS", "Rb", kSortBytes, "DIRFLOOR", "0.01%b", kSortBytes, "SUBDIRFLOOR", "0.01%b"},
    {kHostReport, 0, "HOSTCOLS", "Rb", kSortAlphabetical, "HOSTFLOOR", "-50r", kSortNone, nullptr, nullptr},
    {kHostRedirectionReport, 0, "REDIRHOSTCOLS", "R", kSortRequests, "REDIRHOSTFLOOR", "-20r", kSortNone, nullptr,
     nullptr},
    {kHostFailureReport, 0, "FAILHOSTCOLS", "R", kSortRequests, "FAILHOSTFLOOR", "-20r", kSortNone, nullptr, nullptr},
    {kDomainReport, 1, "DOMCOLS", "Rb", kSortBytes, "DOMFLOOR", "0b", kSortBytes, "SUBDOMFLOOR", "0.5%b"},
    {kOrganisationReport, 1, "ORGCOLS", "Rb", kSortRequests, "ORGFLOOR", "-20r", kSortRequests, "SUBORGFLOOR",
     "0.5%r"},
    {kReferrerReport, 0, "REFCOLS", "R", kSortRequests, "REFFLOOR", "20r", kSortRequests, "REFARGSFLOOR", "10r"},
    {kReferringSiteReport, 0, "REFSITECOLS", "R", kSortRequests, "REFSITEFLOOR", "-30r", kSortRequests,
     "REFDIRFLOOR", "50r"},
    {kRedirectedReferrerReport, 0, "REDIRREFCOLS", "R", kSortRequests, "REDIRREFFLOOR", "-30r", kSortRequests,
     "REDIRREFARGSFLOOR", "10r"},
    {kFailedReferrerReport, 0, "FAILREFCOLS", "R", kSortRequests, "FAILREFFLOOR", "-30r", kSortRequests,
     "FAILREFARGSFLOOR", "10r"},
    {kBrowserReport, 0, "BROWREPCOLS", "RP", kSortPages, "BROWREPFLOOR", "-40p", kSortNone, nullptr, nullptr},
    {kBrowserSummary, 0, "BROWSUMCOLS", "NRP", kSortPages, "BROWSUMFLOOR", "-20p", kSortPages, "SUBBROWFLOOR",
     "-10p"},
    {kOperatingSystemReport, 1, "OSCOLS", "NRP", kSortPages, "OSFLOOR", "0p", kSortPages, "SUBOSFLOOR", "0p"},
    {kVirtualHostReport, 0, "VHOSTCOLS", "Rb", kSortBytes, "VHOSTFLOOR", "-20b", kSortNone, nullptr, nullptr},
    {kVirtualHostRedirectionReport, 0, "REDIRVHOSTCOLS", "R", kSortRequests, "REDIRVHOSTFLOOR", "-20r", kSortNone,
     nullptr, nullptr},
    {kVirtualHostFailureReport, 0, "FAILVHOSTCOLS", "R", kSortRequests, "FAILVHOSTFLOOR", "-20r", kSortNone, nullptr,
     nullptr},
    {kUserReport, 0, "USERCOLS", "Rb", kSortRequests, "USERFLOOR", "-50r", kSortNone, nullptr, nullptr},
    {kUserRedirectionReport, 0, "REDIRUSERCOLS", "R", kSortRequests, "REDIRUSERFLOOR", "-20r", kSortNone, nullptr,
     nullptr},
    {kUserFailureReport, 0, "FAILUSERCOLS", "R", kSortRequests, "FAILUSERFLOOR", "-20r", kSortNone, nullptr, nullptr},
    {kSearchQueryReport, 0, "SEARCHQUERYCOLS", "R", kSortRequests, "SEARCHQUERYFLOOR", "-30r", kSortNone, nullptr,
     nullptr},
    {kSearchWordReport, 1, "SEARCHWORDCOLS", "R", kSortRequests, "SEARCHWORDFLOOR", "-30r", kSortNone, nullptr,
     nullptr},
    {kInternalSearchQueryReport, 0, "INTSEARCHQUERYCOLS", "R", kSortRequests, "INTSEARCHQUERYFLOOR", "-30r",
     kSortNone, nullptr, nullptr},
    {kInternalSearchWordReport, 0, "INTSEARCHWORDCOLS", "R", kSortRequests, "INTSEARCHWORDFLOOR", "-30r", kSortNone,
     nullptr, nullptr},
    {kStatusCodeReport, 1, "STATUSCOLS", "R", kSortAlphabetical, "STATUSFLOOR", "0r", kSortNone, nullptr, nullptr},
};

struct SubItemPattern {
  const char* keyword;
  const char* pattern;
};

// Dispatched only after default_report_lists has assigned the trees and derived descriptors. That
// step assigns them outright, so running it later would drop whatever a pattern had stored there.
constexpr SubItemPattern kSubItemPatterns[] = {
    {"REQARGS", "*?*"}, {"REDIRARGS", "*?*"}, {"FAILARGS", "*?*"}, {"REFARGS", "*?*"}, {"REDIRREFARGS", "*?*"},
    {"FAILREFARGS", "*?*"}, {"SUBDOMAIN", "*"}, {"SUBORG2", "*"}, {"SUBDIR", "*"}, {"SUBTYPE", "*"},
    {"REFDIR", "*"}, {"SUBBROW", "*"}, {"SUBOS", "*:*"},
};

// The derived-item descriptors: which rules canonicalise their names, and
// the cutters of those this program feeds.
struct DerivedRow {
  // The slot of s.rep.derived that the new descriptor goes into.
  DerivedIndex index;
  DerivedCutter cutter;
  // Holds item kinds such as kSearchQueryKind as well as report ids such as kSearchWordReport, so
  // both sorts of value share this one byte.
  uint8_t kind;
};
// The search-query descriptors' user value is their SEARCHENGINE list.
void search_query_items(char*& start, char*& end, char* name, const void* rules) {
  // The cast undoes the untyped user value of the cutter's signature. Nothing checks it at run
  // time, so a descriptor using this cutter must carry a PairEntry list and nothing else.
  search_query_cutter(start, end, name, static_cast<const PairEntry*>(rules));
}

constexpr DerivedRow kDerivedRows[] = {
    {kDerivedSearchQueries, search_query_items, kSearchQueryKind},
    {kDerivedSearchWords, nullptr, kSearchWordReport},
    {kDerivedIntSearchQueries, search_query_items, kInternalSearchQueryKind},
    {kDerivedIntSearchWords, nullptr, kInternalSearchWordReport},
    {kDerivedBrowserSummaries, nullptr, kBrowserSummary},
    {kDerivedOperatingSystems, nullptr, kOperatingSystemReport},
};

// One letter for each of the 44 reports, none repeated: the general summary, 13 time reports and
// 30 others. The target of handle_reportorder has 45 slots, so the full set fits.
constexpr const char* kDefaultReportOrder = "x1QmWDdHwh4657oZSlLujJkKfsNnBbpvRMcPztiEIYyr";

// Lower bounds of the numeric bins, each list ended by -1.
constexpr double kSizeBounds[] = {0, 10, 100, 1024, 10240, 102400, 1048576, 10485760, 104857600, 1073741824, -1};
constexpr double kStatusBounds[] = {100, 101, 199, 200, 201, 202, 203, 204, 205, 206, 299, 300, 301, 302, 303, 304,
                                    305, 306, 307, 399, 400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 410, 411,
                                    412, 413, 414, 415, 416, 417, 499, 500, 501, 502, 503, 504, 505, 506, 599, -1};
constexpr double kProcTimeBounds[] = {0,    10,    20,    50,    100,    200,    500,    1000,
                                      2000, 5000,  10000, 20000, 60000, 120000, 300000, 600000, -1};

// Status codes below 100 are not real codes; they start excluded.
constexpr int kFirstRealStatus = 100;

// Indexed by tm_wday, which counts from Sunday as 0, just as kMonths is indexed by tm_mon, which
// counts from January as 0.
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// ---- Helpers ----

// A default applied as a line of the defaults header would be: the
// dispatcher upper-cases the keyword in place and handlers may cut their
// arguments, so both get writable copies.
void apply_default(Settings& s, const char* keyword, const char* value) {
  // Both copies are destroyed when this function returns, so a handler that wants to keep its
  // argument has to duplicate it rather than store the pointer.
  std::string command(keyword);
  std::string argument(value);
  config_dispatch(s, command.data(), argument.data(), nullptr, kFromDefaults);
}

// The record need not be zeroed when it reaches make_defaults.
void set_default_string(char** field, const char* value) {
  *field = nullptr;
  // The field is null by now, so whatever the record held before cannot be taken for an earlier
  // string.
  set_owned_string(field, value);
}

// "Tue Dec 22 02:41:08 2026": English names whatever the locale.
void write_start_time_text(std::time_t start) {
  std::tm t = platform::local_time(start);
  char text[64];
  // The double modulo keeps the index inside the name table even for a negative field: a tm_wday
  // of -1 gives (-1 + 7) % 7 = 6, "Sat".
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", kWeekdays[(t.tm_wday % 7 + 7) % 7],
                kMonths[(t.tm_mon % 12 + 12) % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
  // The usual text is exactly 24 characters long: 3 for the day, 3 for the month, 2 for the date,
  // 8 for the time, 4 for the year and 4 spaces.
  std::snprintf(g_diag.start_time_text, sizeof g_diag.start_time_text, "%.24s", text);
}

// Must come before make_defaults, whose first step carves two format heads from entry_pool.
void init_pools() {
  pool_init(entry_pool, 8);
  pool_init(name_pool, 8);
}

// Makes an empty format list head in entry_pool. Assigning a whole LogFormat gives each field its
// default, so only the replace flag has to be set by hand.
FormatList* new_format_head() {
  auto* head = static_cast<LogFormat*>(pool_carve(entry_pool, sizeof(LogFormat)));
  *head = LogFormat{};
  head->replace_on_next = 1;
  return head;
}

// Turns a list of bounds into an allocated bin array with the same -1 end mark. The first loop
// stops at the first bound not above -0.5, which lets 0 count as a real bound. kSizeBounds has 10
// real bounds, so it gives 11 bins, the last with bound -1. A list without the -1 would be read
// past its end.
NumericBin* make_bins(const double* bounds) {
  std::size_t count = 0;
  while (bounds[count] > -0.5) ++count;
  auto* bins = static_cast<NumericBin*>(xalloc((count + 1) * sizeof(NumericBin)));
  for (std::size_t i = 0; i <= count; ++i) {
    double bound = i < count ? bounds[i] : -1;
    bins[i] = NumericBin{bound, 0, 0, 0, kNoUpperBound, 0, 0, 0, 0};
  }
  return bins;
}

// ---- The steps of make_defaults ----

void default_messages_and_formats(Settings& s) {
  s.config_files_read = nullptr;
  // Message classes come first, so the dispatches that follow already run under these DEBUG and
  // WARNINGS settings.
  apply_default(s, "DEBUG", "OFF");
  apply_default(s, "WARNINGS", "ON");
  s.rep.gensumlines = nullptr;
  apply_default(s, "GENSUMLINES", "ON");

  // Both heads must exist before the two format commands are dispatched. DEFAULTLOGFORMAT goes
  // first, so that the default is in place when LOGFORMAT asks for DEFAULT.
  g_run.current_formats = new_format_head();
  g_run.default_formats = new_format_head();
  apply_default(s, "DEFAULTLOGFORMAT", "AUTO");
  apply_default(s, "LOGFORMAT", "DEFAULT");
  // Raised again because a command has gone through the dispatcher since the head was made.
  // Whatever that did to the flag, default_formats leaves this step with it set.
  g_run.default_formats->replace_on_next = 1;

  // Cleared before LOGFILE and CACHEFILE add their first entries. A logfile entry carries a format
  // list, which is why the formats are set up above.
  s.logfiles = nullptr;
  s.cachefiles = nullptr;
  apply_default(s, "LOGFILE", "logfile.log");
  apply_default(s, "CACHEFILE", "none");
}

void default_files_and_names(Settings& s) {
  ReportSettings& rep = s.rep;
  // Null means that no string is set, unlike the header and footer files below, which get an owned
  // copy of the word "none".
  rep.domainsfile = nullptr;
  rep.descfile = nullptr;
  set_default_string(&s.dirsuffix, "index.html");
  g_run.dns_level = 0;
  set_default_string(&g_run.dnsfile, "dnscache");
  set_default_string(&g_run.dnslockfile, "dnslock");
  // Good answers last 100000 hours, over 11 years, and bad ones 336 hours, which is 14 days.
  g_run.dns_good_hours = 100000;
  g_run.dns_bad_hours = 336;
  s.case_insensitive = 1;
  s.usercase = 1;
  s.searchcharconvert = 1;
  rep.output = kOutputHtml;
  set_default_string(&rep.headerfile, "none");
  set_default_string(&rep.footerfile, "none");
  set_default_string(&rep.outfile, "stdout");
  set_default_string(&rep.cacheoutfile, "none");
  set_default_string(&rep.imagedir, "images/");
  rep.chartdir = nullptr;
  rep.localchartdir = nullptr;
}

void default_columns(Settings& s) {
  for (const TimeReportDefaults& row : kTimeReportDefaults) apply_default(s, row.cols_keyword, row.cols);
  for (const GenericReportDefaults& row : kGenericReportDefaults) apply_default(s, row.cols_keyword, row.cols);
}

void default_report_switches(Settings& s) {
  ReportSettings& rep = s.rep;
  for (const TimeReportDefaults& row : kTimeReportDefaults) rep.report_on[row.id] = row.on;
  // The general summary has no row in either table, so its switch is set by hand. With the 13 time
  // rows and the 30 generic ones this fills all 44 switches.
  rep.report_on[kGeneralSummary] = 1;
  for (const GenericReportDefaults& row : kGenericReportDefaults) rep.report_on[row.id] = row.on;
  rep.lastseven = 1;
  rep.runtime = 1;

  rep.gotos = 1;
  rep.reportspan = 0;
  rep.reportspan_threshold = 60;
  rep.descriptions = 1;
  rep.language = 6;  // English
  rep.langfile = nullptr;
  // These arrays have a slot for each time report only, so the ids in this table must stay below
  // 13.
  for (const TimeReportDefaults& row : kTimeReportDefaults) {
    rep.graph[row.id] = 'P';
    rep.back[row.id] = 0;
    rep.rows[row.id] = row.rows;
  }
  for (uint8_t& chart : rep.chart) chart = kChartBySort;
}

void default_sorting(Settings& s) {
  ReportSettings& rep = s.rep;
  // Gives every generic report the "no sub-items" state first. default_floors then sends a
  // sub-item floor only for the rows that have one, and the others keep kSortNone. Run after
  // default_floors, this loop would wipe the criteria just set.
  for (int g = 0; g < kGenericReportCount; ++g) {
    rep.sub_sortby[g] = kSortNone;
    rep.sub_floor[g].criterion = kSortNone;
  }
  for (const GenericReportDefaults& row : kGenericReportDefaults) {
    rep.sortby[generic_index(row.id)] = row.sortby;
    rep.sub_sortby[generic_index(row.id)] = row.sub_sortby;
  }
}

void default_floors(Settings& s) {
  // kRequestReport sends REQFLOOR 20r and then REQARGSFLOOR 10r, kHostReport sends only HOSTFLOOR
  // -50r, and kFileSizeReport sends nothing.
  for (const GenericReportDefaults& row : kGenericReportDefaults) {
    if (row.floor_keyword != nullptr) apply_default(s, row.floor_keyword, row.floor);
    if (row.sub_floor_keyword != nullptr) apply_default(s, row.sub_floor_keyword, row.sub_floor);
  }
}

void default_layout(Settings& s) {
  ReportSettings& rep = s.rep;
  rep.barstyle = 'b';
  rep.markchar = '+';
  rep.rawbytes = 0;
  rep.norobots = 1;
  set_default_string(&rep.hostname, "[my organisation]");
  set_default_string(&rep.hosturl, "none");
  s.baseurl = nullptr;
  set_default_string(&rep.logo, "quorixo.gif");
  set_default_string(&rep.stylesheet, "none");
  rep.weekbeginson = 0;  // Sunday
  rep.plain_page_width = 76;
  rep.html_page_width = 65;
  rep.latex_page_width = 65;
  rep.min_graph_width = 15;
  // 255: the character comes from the language file.
  rep.sepchar = 255;
  rep.repsepchar = 255;
  rep.decpoint = 255;
  // A string, unlike the separators above, so it can be longer than one character and has no 255
  // marker.
  set_default_string(&rep.compsep, "\t");
}

void default_report_lists(Settings& s) {
  for (int g = 0; g < kGenericReportCount; ++g) {
    s.report_include[g] = nullptr;
    s.report_alias[g] = nullptr;
    s.link_include[g] = nullptr;
  }
  // Slot g belongs to report g + kFirstGenericReport, the reverse of generic_index, and gets the
  // cutter of that report.
  for (int g = 0; g < kGenericReportCount; ++g)
    s.rep.trees[g] = tree_spec_new(cutter_of_report(static_cast<ReportId>(g + kFirstGenericReport)));
  // These chains live in g_run, not in the record, so this step resets process-wide state too.
  for (PairEntry*& chain : g_run.dom_levels) chain = nullptr;
  for (const DerivedRow& row : kDerivedRows) s.rep.derived[row.index] = derived_items_new(row.cutter, row.kind);
  s.rep.suborg = nullptr;
  for (uint32_t& count : s.run_counts) count = 0;
  s.run_bytes = 0;
  s.run_bytes7 = 0;
}

void default_sub_item_patterns(Settings& s) {
  for (const SubItemPattern& row : kSubItemPatterns) apply_default(s, row.keyword, row.pattern);
}

void default_item_kinds(Settings& s) {
  for (int kind = 0; kind < kItemKinds; ++kind) {
    s.item_include[kind] = nullptr;
    s.item_alias[kind] = nullptr;
    // There is no old table to take entries from, so each kind starts with an empty one of its
    // own.
    s.item_tables[kind] = table_rehash(nullptr, 8, nullptr);
    s.lowmem[kind] = 0;
  }
}

void default_status_codes(Settings& s) {
  status_first_use(s) = kStatusUnset;
  // Starts at 1 and leaves entry 0 alone. Code 99 starts excluded and code 100 unset.
  for (int code = 1; code < kStatusCodes; ++code)
    s.status_table[code] = code < kFirstRealStatus ? kStatusExcluded : kStatusUnset;
  success_304(s) = 1;
}

void default_bins(Settings& s) {
  s.size_bins = make_bins(kSizeBounds);
  s.status_bins = make_bins(kStatusBounds);
  s.proctime_bins = make_bins(kProcTimeBounds);
}

void default_pattern_lists(Settings& s) {
  s.searchengine = nullptr;
  s.intsearchengine = nullptr;
  s.robot_include = nullptr;
  s.page_include = nullptr;
  s.args_include = nullptr;
  s.refargs_include = nullptr;
  // Both commands add to page_include, cleared above. The first pattern takes names ending in a
  // slash; the second, once C++ has read the escape, is \.html?$ and takes names ending in .htm or
  // .html.
  apply_default(s, "PAGEINCLUDE", "*/");
  apply_default(s, "PAGEINCLUDE", "REGEXPI:\\.html?$");
}

void default_dates(Settings& s) {
  s.from_text = nullptr;
  s.to_text = nullptr;
  s.window = DateWindow{};
  // The seen range starts inverted, with the highest code as first and 0 as last, so any real date
  // lowers the one and raises the other.
  s.window.first_seen = kNoUpperBound;
  s.window.last_seen = 0;
  s.window.week_from = 0;
  s.window.week_to = 0;
  s.window.day_current = 0;
}

}  // namespace

void global_init(const char* program_path) {
  // Read once and before the next two lines, so that the start text and now_code stand for the
  // same moment.
  g_run.now = platform::now_seconds();
  write_start_time_text(g_run.now);
  parse_date_bound(g_run.now, "-00-00-00:-00-00", g_run.now_code, true, false);

  // Unbuffered, so a message appears at once and none is left waiting in a buffer if a signal ends
  // the process.
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  catch_exit_signals();

  start_config_reading();
  init_pools();
  item_markers_init();

  // A null or empty path falls back to a literal, while any other is duplicated on the heap.
  // program_name may therefore be either and must not be freed.
  g_diag.program_name = (program_path != nullptr && *program_path != '\0') ? xstrdup(program_path) : "quorix";
}

// The order of steps matters: formats before logfiles, sorting before floors, and report lists
// before sub-item patterns. Fields are assigned without looking at old values, so a second call
// would drop the lists already built.
void make_defaults(Settings& s) {
  default_messages_and_formats(s);
  default_files_and_names(s);
  default_columns(s);
  default_report_switches(s);
  default_sorting(s);
  default_floors(s);
  apply_default(s, "REPORTORDER", kDefaultReportOrder);
  default_layout(s);
  default_report_lists(s);
  default_sub_item_patterns(s);
  default_item_kinds(s);
  default_status_codes(s);
  default_bins(s);
  default_pattern_lists(s);
  default_dates(s);
}
