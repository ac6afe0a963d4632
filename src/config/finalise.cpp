/*
 * Turns the settings left by the configuration commands into the form a run uses, in two passes
 * over the same Settings. check_settings repairs or refuses values that clash, fixes the date
 * window and decides which items are parsed. prepare_run then orders aliases, places file names,
 * reads the language, domains and descriptions files, and applies what depends on them. Steps read
 * what earlier ones left, so their order matters: chart directories use the date window, and
 * SUBORG needs the domain levels. A settings request skips the choice of items and the reading of
 * those files.
 */
#include "config/finalise.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "base/plain_file.h"
#include "config/arg_messages.h"
#include "config/column_checks.h"
#include "config/command_table.h"
#include "config/config_reader.h"
#include "config/counter_layout.h"
#include "config/date_window.h"
#include "config/descriptions_file.h"
#include "config/domains_file.h"
#include "config/file_names.h"
#include "config/format_handlers.h"
#include "config/language_file.h"
#include "config/languages.h"
#include "input/format_items.h"
#include "input/format_pruning.h"
#include "process/alias_list.h"
#include "process/include_list.h"
#include "process/item_trees.h"
#include "process/link_targets.h"
#include "records/run_values.h"

namespace {

constexpr const char* kLangSubdirectory = "lang";
constexpr uint32_t kMaxPageWidth = 240;
// One past the last report id, so it can end a list without being taken for a report.
constexpr ReportId kReportListEnd = kReportCount;
// In units per day, as in time_units_per_day: 1440 minutes / 288 is a unit of five minutes.
constexpr uint32_t kFinestResolution = 288;

bool report_order_empty(const Settings& s) { return s.rep.report_order[0] == kReportOrderEnd; }

// Stops at the end marker, or after kReportCount + 1 entries if there is none.
template <typename Visit>
void for_each_ordered_report(const Settings& s, Visit&& visit) {
  for (int i = 0; i <= kReportCount && s.rep.report_order[i] != kReportOrderEnd; ++i) visit(s.rep.report_order[i]);
}

// ---- check_settings ----

void check_markchar_and_decpoint(Settings& s) {
  if (s.rep.markchar == 0) {
    warning('C', kStyleNormal, "MARKCHAR none not allowed. Using + instead.");
    s.rep.markchar = '+';
  }
  if (s.rep.decpoint == 0) {
    warning('C', kStyleNormal, "DECPOINT none not allowed. Getting it from language file instead.");
    // 255 asks apply_language for the language's own decimal point. For COMPUTER output
    // settle_separators puts '.' here before that happens.
    s.rep.decpoint = 255;
  }
}

// Forces the width of the chosen output into 1 to 240 and copies it to page_width, the common
// field. A width of 0 becomes 1 silently, while 300 becomes 240 with a warning. Plain and ASCII
// share one setting and both need a row, since read_auxiliary_files merges the two outputs only
// later. An output without a row leaves page_width as it was.
void bound_page_width(Settings& s) {
  ReportSettings& rep = s.rep;
  struct WidthRow {
    uint8_t output;
    uint32_t ReportSettings::*width;
    const char* message;
  };
  static constexpr const char* kHtml = "HTMLPAGEWIDTH %u too large: using maximum allowed value of %u";
  static constexpr const char* kPlain = "PLAINPAGEWIDTH %u too large: using maximum allowed value of %u";
  static constexpr const char* kLatex = "LATEXPAGEWIDTH %u too large: using maximum allowed value of %u";
  static constexpr WidthRow kWidths[] = {
      {kOutputHtml, &ReportSettings::html_page_width, kHtml},
      {kOutputPlain, &ReportSettings::plain_page_width, kPlain},
      {kOutputAscii, &ReportSettings::plain_page_width, kPlain},
      {kOutputLatex, &ReportSettings::latex_page_width, kLatex},
  };
  for (const WidthRow& row : kWidths) {
    if (row.output != rep.output) continue;
    uint32_t& width = rep.*row.width;
    if (width == 0) width = 1;
    if (width > kMaxPageWidth) {
      warning('C', kStyleNormal, row.message, width, kMaxPageWidth);
      width = kMaxPageWidth;
    }
    rep.page_width = width;
  }
}

// "pages" means something to the page test only, never to a query list.
void drop_pages_entries(IncludeEntry** list, const char* message) {
  bool warned = false;
  // The link is the pointer that leads to the current entry, so the head is removed like any
  // other. After a removal it stays put, as it already leads to the next entry.
  for (IncludeEntry** link = list; *link != nullptr;) {
    IncludeEntry* entry = *link;
    bool is_wildcard = entry->type == kIncludeWildcard || entry->type == kExcludeWildcard;
    if (is_wildcard && std::strcmp(entry->pattern, "pages") == 0) {
      if (!warned) warning('C', kStyleNormal, "%s", message);
      warned = true;
      *link = entry->next;
    } else {
      link = &entry->next;
    }
  }
}

// Reports that are off and the daily and hourly summaries do not count. Only a mix warns: all the
// rest set, or none of them, is consistent.
void check_back(const Settings& s) {
  bool some = false, all = true;
  for (int id = 0; id < kTimeReportCount; ++id) {
    if (!s.rep.report_on[id] || id == kDailySummary || id == kHourlySummary) continue;
    if (s.rep.back[id]) {
      some = true;
    } else {
      all = false;
    }
  }
  if (some && !all) warning('D', kStyleNormal, "Time reports have not all got same value of BACK");
}

// Only the items some report shows are parsed out of the lines.
void mark_reported_items(Settings& s) {
  std::memset(s.needed_items, 0, sizeof s.needed_items);
  // Starts at one unit a day and rises to the finest unit a shown time report needs: reports of 24
  // and 288 units give 288.
  s.time_resolution = 1;
  for_each_ordered_report(s, [&](ReportId id) {
    // An id of kReportCount or more has no place in report_on, so it is turned away before the
    // lookup.
    if (id >= kReportCount || !s.rep.report_on[id]) return;
    if (id < kTimeReportCount && time_units_per_day[id] > s.time_resolution) s.time_resolution = time_units_per_day[id];
    uint8_t slot = report_item_kind[id];
    if (slot < kPresenceSlots) s.needed_items[slot] = 1;
  });
  const char* lines = s.rep.gensumlines != nullptr ? s.rep.gensumlines : "";
  if (!report_order_empty(s)) {
    if (std::strchr(lines, 'I') != nullptr) s.needed_items[kFileItem] = 1;
    if (std::strchr(lines, 'J') != nullptr) s.needed_items[kHostItem] = 1;
  }
  // The rewrite links each failed file to the referrer that held it and
  // each search query to the file it led to, so it needs the other item of
  // each pair whatever the reports' own items are.
  if (s.rep.report_on[kFailureReport]) s.needed_items[kReferrerItem] = 1;
  if (s.rep.report_on[kSearchQueryReport]) s.needed_items[kFileItem] = 1;
}

// With a cache file, each item is marked and time is kept at the finest resolution, whichever
// reports are on. The report and the cache must go to different places, so a clash of names is
// fatal; with OUTPUT NONE there is no report to clash with.
void mark_cached_items(Settings& s) {
  const ReportSettings& rep = s.rep;
  if (rep.output != kOutputNone) {
    // Standard output can be written in more than one way, such as "-" and "stdout", which the
    // string comparison below would take for two different files.
    if (names_stdout(rep.outfile) && names_stdout(rep.cacheoutfile))
      fatal_error("OUTFILE and CACHEOUTFILE both set to stdout");
    if (rep.outfile != nullptr && std::strcmp(rep.outfile, rep.cacheoutfile) == 0)
      fatal_error("OUTFILE and CACHEOUTFILE are the same");
  }
  std::memset(s.needed_items, 1, sizeof s.needed_items);
  s.time_resolution = kFinestResolution;
  // One warning is enough, however many items are at that level.
  for (uint8_t level : s.lowmem) {
    if (level > 2) {
      warning('D', kStyleNormal, "LOWMEM 3 prevents that item being cached");
      break;
    }
  }
}

void check_logfile_items(Settings& s) {
  bool warned = false;
  for (LogfileEntry* entry = s.logfiles; entry != nullptr; entry = entry->next) {
    entry->formats = prune_formats(s, *entry);
    // A position of zero or more means the logfile's prefix holds a %v, and -1 means it has none.
    // The warning is given once for the whole list of logfiles.
    if (s.lowmem[kVirtualHost] >= 3 && entry->vhost_pos >= 0) {
      entry->vhost_pos = -1;
      if (!warned) warning('C', kStyleNormal, "Ignoring %%v in logfile prefixes because of VHOSTLOWMEM 3");
      warned = true;
    }
  }
}

// The word "none" means that no cache is written, and the items then follow from the reports. A
// run with neither a report nor a cache would produce nothing, so it ends here.
void decide_needed_items(Settings& s) {
  if (std::strcmp(s.rep.cacheoutfile, "none") == 0) {
    if (s.rep.output == kOutputNone) fatal_error("OUTPUT NONE and CACHEOUTFILE none selected");
    mark_reported_items(s);
  } else {
    mark_cached_items(s);
  }
  check_logfile_items(s);
}

// COMPUTER output overrides whatever separators were configured. As sepchar and decpoint are then
// no longer 255, apply_language leaves them alone. For the other outputs a repsepchar of 255
// becomes 0 here, since the language file does not supply one.
void settle_separators(Settings& s) {
  ReportSettings& rep = s.rep;
  if (rep.output == kOutputComputer) {
    rep.sepchar = 0;
    rep.repsepchar = 0;
    rep.decpoint = '.';
    rep.rawbytes = 1;
  } else if (rep.repsepchar == 255) {
    rep.repsepchar = 0;
  }
}

// Names of these items are matched in lower case, so their patterns are
// folded once here rather than on every line.
void fold_case(Settings& s) {
  auto report_aliases = [&](ReportId id) { return s.report_alias[generic_index(id)]; };
  auto report_list = [&](ReportId id) { return s.report_include[generic_index(id)]; };
  for (ItemKind kind : {kHostItem, kVirtualHost, kUserItem}) {
    fold_alias_case(s.item_alias[kind], true);
    fold_list_case(s.item_include[kind]);
  }
  for (ReportId id : {kHostReport, kDomainReport, kOrganisationReport, kVirtualHostReport, kUserReport,
                      kUserFailureReport})
    fold_alias_case(report_aliases(id), false);
  for (ReportId id : {kHostReport, kDomainReport, kOrganisationReport, kVirtualHostReport, kUserReport,
                      kUserFailureReport, kSearchQueryReport, kSearchWordReport})
    fold_list_case(report_list(id));
  // What follows are names of files and directories and the patterns for them, in which case
  // counts unless case_insensitive is set.
  if (!s.case_insensitive) return;
  fold_alias_case(s.item_alias[kFileItem], true);
  for (IncludeEntry* list : {s.item_include[kFileItem], s.page_include, s.args_include}) fold_list_case(list);
  for (ReportId id : {kRequestReport, kRedirectionReport, kFailureReport, kFileTypeReport, kDirectoryReport}) {
    fold_alias_case(report_aliases(id), false);
    fold_list_case(report_list(id));
  }
}

// ---- prepare_run ----

void switch_reports_off_without_output(Settings& s) {
  // Later steps that test report_on, such as check_baseurl and list_lowmem_reports, then find
  // nothing to do.
  if (s.rep.output != kOutputNone) return;
  for (OnOff& on : s.rep.report_on) on = 0;
}

// Entry 0 of the table does not stand for a code: if it is kStatusIncluded, codes left unset are
// excluded, otherwise they are counted. With entry 0 and 200 both included and nothing else set,
// 200 is a success and 404 is excluded.
StatusClass class_of(const Settings& s, int code) {
  uint8_t entry = s.status_table[code];
  bool first_was_include = s.status_table[0] == kStatusIncluded;
  if (entry == kStatusExcluded || (entry == kStatusUnset && first_was_include)) return kExcludedClass;
  if (code <= 199) return kInfoClass;
  // The slot just past the last code is a switch: when it is set 304 is a success, otherwise it
  // falls through to the redirections.
  if (code <= 299 || (code == 304 && s.status_table[kStatusCodes])) return kSuccessClass;
  if (code >= 400) return kFailureClass;
  return kRedirectionClass;
}

constexpr int kFirstStatusCode = 100;

void compute_status_classes(Settings& s) {
  // These are excluded without asking class_of, as entry 0 is a flag and not a code.
  for (int code = 0; code < kFirstStatusCode; ++code) s.status_class[code] = kExcludedClass;
  for (int code = kFirstStatusCode; code < kStatusCodes; ++code) s.status_class[code] = class_of(s, code);
}

// Takes entries off the front and puts each at the front of a new list, so A, B, C becomes C, B,
// A. Entries are relinked, not copied, and an empty list stays empty.
void reverse_aliases(AliasEntry** list) {
  AliasEntry* reversed = nullptr;
  while (*list != nullptr) {
    AliasEntry* entry = *list;
    *list = entry->next;
    entry->next = reversed;
    reversed = entry;
  }
  *list = reversed;
}

// To be run once, as a second pass would undo the first. It comes before the domains file and the
// built-in aliases add their entries, which therefore stay where their handler puts them.
void put_aliases_in_command_order(Settings& s) {
  for (AliasEntry*& list : s.item_alias) reverse_aliases(&list);
  for (AliasEntry*& list : s.report_alias) reverse_aliases(&list);
}

// The setting owns its string, so the old name is freed, but only after the new path has been
// built from it. The callers pass only names that are set.
void place_name(char*& name, const char* subdirectory) {
  char* placed = name_in_progdir(nullptr, subdirectory, name);
  std::free(name);
  name = placed;
}

void place_file_names(Settings& s) {
  for (char** page_part : {&s.rep.headerfile, &s.rep.footerfile}) {
    // "none" and the names for standard input are not files, so no directory may be put in front
    // of them.
    if (*page_part != nullptr && !same_word(*page_part, "none") && !names_stdin(*page_part)) place_name(*page_part, "");
  }
  char*& cache = s.rep.cacheoutfile;
  if (cache != nullptr && std::strcmp(cache, "none") != 0 && !names_stdout(cache)) place_name(cache, "");
  // The placed name also serves settle_chart_directories, which takes the directory for the charts
  // from it.
  if (s.rep.outfile != nullptr) {
    char* placed = outfile_path(s.rep.outfile);
    std::free(s.rep.outfile);
    s.rep.outfile = placed;
  }
}

// Charts are numbered from the first generic report: report kFirstGenericReport + 2 has its
// setting in chart[2].
bool some_chart_on(const Settings& s) {
  for (int g = 0; g < kGenericReportCount; ++g) {
    if (s.rep.report_on[kFirstGenericReport + g] && s.rep.chart[g] != kChartOff) return true;
  }
  return false;
}

// The text is both source and destination, so the result is built in a buffer first. The buffer is
// sized from the format plus one byte for the terminator, and copying by c_str() leaves unused
// room behind.
void expand_date_format(char*& text, DateCode when) {
  std::string buffer(format_date_length(text, false) + 1, '\0');
  format_date_code(buffer.data(), text, when, false);
  set_owned_string(&text, buffer.c_str());
}

// The two directories count only as a pair. If either is missing while a chart is on, the one that
// was set is dropped with a warning and both are replaced.
void settle_chart_directories(Settings& s) {
  ReportSettings& rep = s.rep;
  if (rep.output != kOutputHtml) return;
  if ((rep.chartdir == nullptr || rep.localchartdir == nullptr) && some_chart_on(s)) {
    if (rep.chartdir != nullptr) warning('C', kStyleNormal, "Ignoring CHARTDIR because LOCALCHARTDIR is unset");
    if (rep.localchartdir != nullptr) warning('C', kStyleNormal, "Ignoring LOCALCHARTDIR because CHARTDIR is unset");
    if (names_stdout(rep.outfile)) {
      warning('D', kStyleNormal, "Turning all pie charts off because OUTFILE is stdout and CHARTDIR is unset");
      for (uint8_t& chart : rep.chart) chart = kChartOff;
    } else {
      std::free(rep.localchartdir);
      rep.localchartdir = name_in_progdir(rep.outfile, "", "");
      set_owned_string(&rep.chartdir, "");
    }
  }
  if (rep.chartdir != nullptr && rep.localchartdir != nullptr) {
    // Dates in the directory names stand for the end of the window, that is the TO bound or else
    // the present, so date_window_setup must have run.
    expand_date_format(rep.chartdir, s.window.week_to);
    expand_date_format(rep.localchartdir, s.window.week_to);
  }
}

void place_dns_files() {
  if (g_run.dnsfile != nullptr && !names_stdin(g_run.dnsfile)) place_name(g_run.dnsfile, "");
  if (g_run.dnslockfile != nullptr) place_name(g_run.dnslockfile, "");
}

// A language file named in the configuration wins over the language setting. A missing
// descriptions file gets no default here; read_domains_and_descriptions turns descriptions off
// instead.
void place_language_files(Settings& s) {
  ReportSettings& rep = s.rep;
  for (char** name : {&rep.domainsfile, &rep.descfile}) {
    if (*name != nullptr && !names_stdin(*name)) place_name(*name, kLangSubdirectory);
  }
  if (rep.langfile != nullptr) {
    if (!names_stdin(rep.langfile)) place_name(rep.langfile, kLangSubdirectory);
  } else {
    language_file_name(language_stem(rep.language), s);
  }
  // The default domains file is the English one whatever the language: the English stem with
  // dom.tab added.
  if (rep.domainsfile == nullptr) {
    std::string name = std::string(language_stem(kEnglish)) + "dom.tab";
    rep.domainsfile = name_in_progdir(nullptr, kLangSubdirectory, name.c_str());
  }
}

bool charset_is(const char* charset, const char* name) { return same_word(charset, name); }

// The sets that keep 128 to 159 for control characters.
bool charset_has_high_controls(const char* charset) {
  constexpr std::size_t kIsoPrefix = 9;  // "iso-8859-"
  // The length is tested first because copying nine bytes from a shorter name would read past its
  // end.
  bool iso = std::strlen(charset) >= kIsoPrefix && same_word(std::string(charset, kIsoPrefix).c_str(), "iso-8859-");
  return iso || charset_is(charset, "armscii-8");
}

// Failure to open is fatal. The stream is returned still open, and read_auxiliary_files closes it
// after the strings have been applied.
std::FILE* read_language(Settings& s) {
  ReportSettings& rep = s.rep;
  std::FILE* stream = open_plain(rep.langfile, "language file");
  if (stream == nullptr) fatal_error("Can't read language file %s", rep.langfile);
  read_language_file(stream, rep.langfile, s);
  char*& charset = s.lang.strings[0];
  if (rep.output == kOutputLatex && !charset_is(charset, "US-ASCII") && !charset_is(charset, "ISO-8859-1"))
    fatal_error("OUTPUT LATEX only available with US-ASCII and ISO-8859-1 character sets");
  // A leading '*' marks a multibyte set and is removed so that later comparisons see the bare
  // name. The old length, star included, equals the remaining characters plus the terminator: for
  // "*abc", 4 bytes move "abc" and its null.
  if (charset[0] == '*') {
    rep.multibyte = 1;
    std::memmove(charset, charset + 1, std::strlen(charset));
  }
  return stream;
}

void set_character_tables(Settings& s) {
  const char* charset = s.lang.strings[0];
  bool high_controls = charset_has_high_controls(charset);
  // The floor is 0 when conversion is off or the set is US-ASCII. Otherwise it is the first byte
  // above the control characters: 160 for iso-8859-1, 128 for a set without high controls.
  if (!s.searchcharconvert || charset_is(charset, "US-ASCII")) {
    s.searchchar_floor = 0;
  } else {
    s.searchchar_floor = high_controls ? 160 : 128;
  }
  for (int c = 0; c < 256; ++c) {
    // Byte 0 and the tab, 9, are not marked. Byte 133 is marked under iso-8859-1 but not under a
    // set without high controls.
    bool control = (c >= 1 && c <= 31 && c != 9) || c == 127 || (high_controls && c >= 128 && c <= 159);
    s.unprintable[c] = control ? 1 : 0;
  }
}

// COMPUTER output is read by programs, so its headings and dates are codes.
struct FixedString {
  int number;
  const char* text;
};
constexpr FixedString kComputerStrings[] = {
    {207, "SRS7"}, {209, "PRP7"}, {211, "NCC7"}, {212, "FLF7"}, {213, "RRR7"}, {214, "NII7"},
    {215, "NFN7"}, {216, "NHH7"}, {217, "CL"}, {218, "UL"}, {219, "BTB7"},
    {343, "%Y%\b%M%\b%D%\b%H%\b%n"}, {344, "%Y%\b%M%\b%D%\b%H%\b%n"}, {345, "%Y%\b%M%\b%D"}, {346, "%w"},
    {347, "%Y%\b%M%\b%D%\b%H"}, {348, "%H"}, {349, "%w%\b%H"}, {350, "%Y%\b%M%\b%D%\b%H%\b%n"},
    {351, "%H%\b%n"}, {352, "%Y%\b%M%\b%D"}, {353, "%Y%\b%M"}, {354, "%Y%\b%q"}, {355, "%Y"},
    {356, "%Y%\b%M%\b%D"}, {357, "%Y%\b%M%\b%D%\b%H%\b%n"},
};
constexpr int kThousandsSeparatorString = 338;
constexpr int kDecimalPointString = 339;

void apply_language(Settings& s) {
  ReportSettings& rep = s.rep;
  // From here on null means that there is no base, which is what check_baseurl tests for.
  if (s.baseurl != nullptr && std::strcmp(s.baseurl, "none") == 0) set_owned_string(&s.baseurl, nullptr);
  if (rep.output == kOutputComputer) {
    // Done after the language file has been read, or its strings would replace these codes.
    for (const FixedString& fixed : kComputerStrings) set_owned_string(&s.lang.strings[fixed.number], fixed.text);
  }
  // Only 255 is filled in, so a separator chosen in the configuration stands. A single byte of the
  // language's string is used.
  if (rep.sepchar == 255) rep.sepchar = static_cast<uint8_t>(s.lang.strings[kThousandsSeparatorString][0]);
  if (rep.decpoint == 255) rep.decpoint = static_cast<uint8_t>(s.lang.strings[kDecimalPointString][0]);
}

// A domains file that does not open is passed over, while descriptions are switched off if their
// file is unnamed or does not open. read_descriptions_file may switch them off as well.
void read_domains_and_descriptions(Settings& s) {
  ReportSettings& rep = s.rep;
  if (std::FILE* domains = open_plain(rep.domainsfile, "domains file")) {
    read_domains_file(domains, s);
    close_plain(domains, rep.domainsfile, "domains file");
  }
  if (!rep.descriptions) return;
  std::FILE* descriptions = rep.descfile != nullptr ? open_plain(rep.descfile, "report descriptions file") : nullptr;
  if (descriptions == nullptr) {
    rep.descriptions = 0;
    return;
  }
  read_descriptions_file(descriptions, rep.descfile, s);
  close_plain(descriptions, rep.descfile, "report descriptions file");
}

void read_auxiliary_files(Settings& s) {
  ReportSettings& rep = s.rep;
  if (rep.output == kOutputNone) return;
  if (rep.output == kOutputPlain) rep.output = kOutputAscii;
  // This comes first: the next two calls need the strings it reads and the character set name
  // without its star.
  std::FILE* language = read_language(s);
  set_character_tables(s);
  apply_language(s);
  close_plain(language, rep.langfile, "language file");
  read_domains_and_descriptions(s);
}

// BASEURL goes before every landing page; one that no landing page can
// follow safely would take every search term's link out of the report.
void check_baseurl(const Settings& s) {
  if (s.baseurl == nullptr || !s.rep.report_on[kSearchQueryReport]) return;
  if (!base_can_begin_link(s.baseurl)) fatal_error("BASEURL %s cannot begin a link on a site", s.baseurl);
}

// Sub-item trees get the children of their configuration's patterns under
// every concrete node the patterns match.
void graft_subitem_trees(Settings& s) {
  for (int g = 0; g < kGenericReportCount; ++g) {
    TreeSpec* tree = s.rep.trees[g];
    uint8_t kind = report_item_kind[g + kFirstGenericReport];
    // A report without a tree, or whose item kind lies outside the counter table, is passed over.
    if (tree != nullptr && kind < kItemKinds) tree_graft(tree->table, tree->pool, s.counter_count[kind]);
  }
}

// SUBORG patterns are cut by the domain levels, which are known only now
// that the domains file has been read.
void dispatch_suborg(Settings& s) {
  for (const StringEntry* entry = s.rep.suborg; entry != nullptr; entry = entry->next) {
    // Each command gets fresh copies, because config_dispatch upper-cases the keyword in place and
    // a handler may cut its argument. The stored entry stays whole.
    std::string keyword = "SUBORG2";
    std::string argument = entry->text;
    config_dispatch(s, keyword.data(), argument.data(), nullptr, kInternalCall);
  }
}

// What each derived-item descriptor's cutter needs besides the name.
void set_derived_item_lists(Settings& s) {
  const struct {
    DerivedIndex derived;
    const void* list;
  } lists[] = {
      {kDerivedSearchQueries, s.searchengine},       {kDerivedSearchWords, s.searchengine},
      {kDerivedIntSearchQueries, s.intsearchengine}, {kDerivedIntSearchWords, s.intsearchengine},
      {kDerivedBrowserSummaries, nullptr},           {kDerivedOperatingSystems, s.robot_include},
  };
  // The heads of the lists are copied, so the lists must be complete by now: an entry put in front
  // later would not be seen.
  for (const auto& row : lists) s.rep.derived[row.derived]->user = row.list;
}

// Picks the candidates that are switched on and whose item is at LOWMEM 3 or more, in the order
// given. The space asked for counts each candidate and the end marker, so five candidates ask for
// six places. If none qualifies the list is just the marker.
ReportId* lowmem_report_list(const Settings& s, std::initializer_list<ReportId> candidates) {
  auto* list = static_cast<ReportId*>(pool_carve(entry_pool, candidates.size() + 1));
  ReportId* out = list;
  for (ReportId id : candidates) {
    if (s.rep.report_on[id] && s.lowmem[report_item_kind[id]] >= 3) *out++ = id;
  }
  *out = kReportListEnd;
  return list;
}

void list_lowmem_reports(Settings& s) {
  s.lowmem_tree_reports = lowmem_report_list(
      s, {kDirectoryReport, kDomainReport, kOrganisationReport, kFileTypeReport, kReferringSiteReport});
  s.lowmem_derived_reports =
      lowmem_report_list(s, {kSearchQueryReport, kSearchWordReport, kBrowserSummary, kOperatingSystemReport});
}

// Names the engine gives items it could not place, shown in the reports as
// the language's words for them.
struct BuiltInAlias {
  const char* keyword;
  const char* from;
  int string;
};
constexpr BuiltInAlias kBuiltInAliases[] = {
    {"DOMOUTPUTALIAS", "\x0c", 226}, {"DOMOUTPUTALIAS", "\x08", 227}, {"DOMOUTPUTALIAS", "\x0b", 228},
    {"ORGOUTPUTALIAS", "\x0c", 226}, {"ORGOUTPUTALIAS", "\x08", 227}, {"ORGOUTPUTALIAS", "\x0b", 228},
    {"DIROUTPUTALIAS", "/", 229},    {"DIROUTPUTALIAS", "//", 230},   {"TYPEOUTPUTALIAS", ".", 231},
    {"TYPEOUTPUTALIAS", "./", 232},  {"OSOUTPUTALIAS", "unkwin", 233}, {"OSOUTPUTALIAS", "unkmac", 234},
    {"OSOUTPUTALIAS", "unkux", 235}, {"OSOUTPUTALIAS", "unkos", 237},  {"OSOUTPUTALIAS", "\x0b", 236},
};

void add_built_in_aliases(Settings& s) {
  // Without output the language file has not been read, so there are no words to show.
  if (s.rep.output == kOutputNone) return;
  for (const BuiltInAlias& alias : kBuiltInAliases) {
    // The dispatcher and handlers take writable text, so the constants are copied for each
    // command. A language string that is null is passed as empty text.
    std::string keyword(alias.keyword);
    std::string from(alias.from);
    std::string to(s.lang.strings[alias.string] != nullptr ? s.lang.strings[alias.string] : "");
    config_dispatch(s, keyword.data(), from.data(), to.data(), kFromDefaults);
  }
}

}  // namespace

void check_settings(Settings& s) {
  check_markchar_and_decpoint(s);
  date_window_setup(s);
  bound_page_width(s);
  drop_pages_entries(&s.args_include, "ARGSINCLUDE/EXCLUDE can't include 'pages'");
  drop_pages_entries(&s.refargs_include, "REFARGSINCLUDE/EXCLUDE can't include 'pages'");
  check_back(s);
  check_report_columns(s);
  use_default_formats(s);
  // Skipped for a settings request, so the fatal checks on the output and cache names do not run
  // then either.
  if (!g_run.settings_requested) decide_needed_items(s);
  settle_separators(s);
  fold_case(s);
}

// Needs check_settings to have run on the same settings, as the date window and the corrected
// values come from there.
void prepare_run(Settings& s) {
  switch_reports_off_without_output(s);
  compute_status_classes(s);
  put_aliases_in_command_order(s);
  place_file_names(s);
  settle_chart_directories(s);
  place_dns_files();
  place_language_files(s);
  // Cleared first because read_language only ever sets it.
  s.rep.multibyte = 0;
  // A settings request stops with the names placed and the status classes known, before the
  // language, domains and descriptions files are opened.
  if (g_run.settings_requested) return;
  read_auxiliary_files(s);
  // Follows the reading of the files, during which a base of "none" became null; earlier the word
  // itself would be tested as a base.
  check_baseurl(s);
  lay_out_counters(s);
  s.dirsuffix_len = s.dirsuffix != nullptr ? static_cast<uint32_t>(std::strlen(s.dirsuffix)) : 0;
  graft_subitem_trees(s);
  dispatch_suborg(s);
  list_lowmem_reports(s);
  set_derived_item_lists(s);
  add_built_in_aliases(s);
}
