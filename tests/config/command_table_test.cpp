/*
 * Checks the command table by walking its rows and by comparing the address a row's target
 * function yields with the field it should name. The file-local tables at the top state which
 * handler a keyword's ending implies and which keywords depart from that. The target tests go
 * through target_of, which looks a keyword up with find_command and applies the row's target to
 * the one Settings object that record() holds. Expected fields lie in that object or in the
 * globals g_run and g_diag. Only addresses and handler pointers are compared and no handler is
 * run, so the tests do not depend on each other's order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/diagnostics.h"
#include "config/command_table.h"
#include "config/format_handlers.h"
#include "config/list_handlers.h"
#include "config/value_handlers.h"
#include "records/run_values.h"

namespace {

// Splits at runs of white space, so "DAILYREP FULLDAILY" gives two words. An empty string gives an
// empty vector, and a loop over it makes no checks; TimeReportTargets relies on this for its ""
// cells.
std::vector<std::string> words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// Keywords that end alike share a handler: the suffix names the family.
struct SuffixFamily {
  // Compared with the end of a keyword by ends_with; a keyword that is nothing but the suffix does
  // not belong to the family.
  const char* suffix;
  CommandHandler handler;
};

// No suffix here is the end of another one, so a keyword falls into at most one family and the
// order of the rows does not matter. A new suffix that overlaps an old one would make the later
// row win.
const SuffixFamily kSuffixFamilies[] = {
    {"COLS", handle_cols},       {"FLOOR", handle_floor},         {"SORTBY", handle_sortby},
    {"CHART", handle_chart},     {"GRAPH", handle_graph},         {"BACK", handle_onoff},
    {"ROWS", handle_unsigned},   {"PAGEWIDTH", handle_unsigned},  {"LOWMEM", handle_lowmem},
    {"INCLUDE", handle_include}, {"EXCLUDE", handle_exclude},     {"ALIAS", handle_alias},
};

// The keywords that end like a family but have a handler of their own.
const std::pair<const char*, CommandHandler> kOwnHandlers[] = {
    {"TIMECOLS", handle_timecols},
    {"ALLCHART", handle_allchart},
    {"ALLGRAPH", handle_allgraph},
    {"ALLBACK", handle_allback},
    {"TYPEINCLUDE", handle_include_dot},
    {"DOMINCLUDE", handle_include_dot},
    {"DIRINCLUDE", handle_include_slash},
    {"REFSITEINCLUDE", handle_include_slash},
    {"TYPEEXCLUDE", handle_exclude_dot},
    {"DOMEXCLUDE", handle_exclude_dot},
    {"DIREXCLUDE", handle_exclude_slash},
    {"REFSITEEXCLUDE", handle_exclude_slash},
    {"STATUSINCLUDE", handle_statusinclude},
    {"STATUSEXCLUDE", handle_statusexclude},
};

// The size test comes first because the subtraction would wrap around for a text shorter than the
// suffix. It is strict, so the suffix needs at least one character before it. For "YEARCOLS" and
// "COLS" the comparison starts at 8 - 4 = 4 and covers the last four characters.
bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The object is static so that each call returns the same address. A target taken in one call can
// then be compared with a field taken from another.
Settings& record() {
  static Settings s{};
  return s;
}

// Gives null both for a keyword that is not in the table and for a row without a target. Either
// case fails a comparison with the address of a real field, so callers need no separate check that
// the keyword exists.
void* target_of(const std::string& keyword) {
  const CommandEntry* entry = find_command(keyword.c_str());
  // The entry is tested before its target is read, and the target before it is called.
  if (entry == nullptr || entry->target == nullptr) return nullptr;
  return entry->target(record());
}

}  // namespace

TEST(CommandTable, KeywordsAreUniqueAndUpperCase) {
  std::set<std::string> seen;
  for (const CommandEntry& entry : kCommandTable) {
    // These two are assertions that stop the test, because the lines below build a string from the
    // keyword and print it.
    ASSERT_NE(entry.keyword, nullptr);
    ASSERT_NE(entry.handler, nullptr) << entry.keyword;
    // The second member of insert's result is false when the set already held the keyword, which
    // is how a repeated row shows up.
    EXPECT_TRUE(seen.insert(entry.keyword).second) << "repeated " << entry.keyword;
    // Digits are allowed as well as capitals because of keywords such as "304ISSUCCESS" and
    // "SUBORG2". Lower case would make a row unreachable for config_dispatch, which puts the typed
    // keyword into capitals before it is looked up.
    for (const char* c = entry.keyword; *c != '\0'; ++c)
      EXPECT_TRUE((*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) << entry.keyword;
  }
}

// Works out the handler each row should have from the two tables above and leaves rows alone that
// neither table covers. A new keyword with a family ending must therefore use the family's handler
// or be listed in kOwnHandlers.
TEST(CommandTable, KeywordsThatEndAlikeShareOneHandler) {
  for (const CommandEntry& entry : kCommandTable) {
    const std::string keyword = entry.keyword;
    // Null stands for "no rule applies" and must be reset for each row, or the handler of an
    // earlier row would be expected of this one.
    CommandHandler expected = nullptr;
    for (const SuffixFamily& family : kSuffixFamilies) {
      if (ends_with(keyword, family.suffix)) expected = family.handler;
    }
    // Runs after the families so that it can overrule them. TIMECOLS ends in COLS and first gets
    // handle_cols, which this loop replaces with handle_timecols.
    for (const auto& [own, handler] : kOwnHandlers) {
      if (keyword == own) expected = handler;
    }
    // Keywords such as LOGFILE match no suffix and have no entry of their own, so there is nothing
    // to compare.
    if (expected == nullptr) continue;
    EXPECT_EQ(entry.handler, expected) << keyword;
  }
}

TEST(CommandTable, FindIsExactAndCaseSensitive) {
  EXPECT_STREQ(find_command("LOGFILE")->keyword, "LOGFILE");
  EXPECT_STREQ(find_command("REFERER")->keyword, "REFERER");
  // find_command does not fold case itself; a caller has to pass the keyword in capitals.
  EXPECT_EQ(find_command("logfile"), nullptr);
  EXPECT_EQ(find_command("LOGFIL"), nullptr);
  EXPECT_EQ(find_command("LOGFILES"), nullptr);
  EXPECT_EQ(find_command(""), nullptr);
}

// Every row is reached through the index, and a word one letter short or
// long of a keyword finds only a row that holds exactly that word.
TEST(CommandTable, FindReachesEveryRowByItsWholeKeyword) {
  // The entry is bound by reference because its address is compared below; a copy would live
  // elsewhere and never match.
  for (const CommandEntry& entry : kCommandTable) {
    // Comparing addresses instead of keywords shows that the lookup returns this very row, not
    // another with the same text.
    EXPECT_EQ(find_command(entry.keyword), &entry) << entry.keyword;
    const std::string keyword = entry.keyword;
    // A near word may be a keyword in its own right: "SUBORG2" without its last character is
    // "SUBORG", which has a row. That is why a hit is not an error in itself.
    const std::string near_words[] = {keyword.substr(0, keyword.size() - 1), keyword + "S", keyword + "X",
                                      "X" + keyword};
    for (const std::string& near : near_words) {
      const CommandEntry* found = find_command(near.c_str());
      if (found != nullptr) {
        // One side is a std::string, so this compares the characters and not the pointers.
        EXPECT_EQ(found->keyword, near) << keyword;
      }
    }
  }
}

// Rows for the file commands must have a null target, and the target of every other row must point
// into one of the three objects that hold settings.
TEST(CommandTable, OnlyTheFileCommandsHaveNoTarget) {
  const std::set<std::string> untargeted = {"ERRFILE", "LOGFILE", "CACHEFILE", "CONFIGFILE"};
  // The starts are taken as char pointers so that adding a sizeof below counts in bytes.
  const auto* record_start = reinterpret_cast<const char*>(&record());
  const auto* run_start = reinterpret_cast<const char*>(&g_run);
  const auto* diag_start = reinterpret_cast<const char*>(&g_diag);
  for (const CommandEntry& entry : kCommandTable) {
    if (untargeted.count(entry.keyword)) {
      EXPECT_EQ(entry.target, nullptr) << entry.keyword;
      // A null target must not reach the call below.
      continue;
    }
    // Stops the test on a null target, since the next line calls it.
    ASSERT_NE(entry.target, nullptr) << entry.keyword;
    const auto* at = static_cast<const char*>(entry.target(record()));
    // The ranges include the first byte and exclude the one past the end. A target equal to the
    // start of an object is accepted, and one just behind it is not.
    bool in_record = at >= record_start && at < record_start + sizeof(Settings);
    bool in_run = at >= run_start && at < run_start + sizeof(RunValues);
    bool in_diag = at >= diag_start && at < diag_start + sizeof(DiagnosticState);
    EXPECT_TRUE(in_record || in_run || in_diag) << entry.keyword;
  }
}

// Per-report settings by the stem of their keywords.
TEST(CommandTable, GenericReportTargetsFollowTheirStems) {
  // One row says that keywords made of this stem and a known suffix belong to this report. Two
  // stems may name the same report, as BROWREP and FULLBROW do.
  struct Stem {
    const char* stem;
    ReportId report;
  };
  const Stem stems[] = {
      {"REQ", kRequestReport}, {"REDIR", kRedirectionReport}, {"FAIL", kFailureReport},
      {"TYPE", kFileTypeReport}, {"DIR", kDirectoryReport}, {"HOST", kHostReport},
      {"REDIRHOST", kHostRedirectionReport}, {"FAILHOST", kHostFailureReport}, {"DOM", kDomainReport},
      {"REF", kReferrerReport}, {"REFSITE", kReferringSiteReport}, {"REDIRREF", kRedirectedReferrerReport},
      {"FAILREF", kFailedReferrerReport}, {"BROWREP", kBrowserReport}, {"FULLBROW", kBrowserReport},
      {"VHOST", kVirtualHostReport}, {"REDIRVHOST", kVirtualHostRedirectionReport},
      {"FAILVHOST", kVirtualHostFailureReport}, {"USER", kUserReport}, {"REDIRUSER", kUserRedirectionReport},
      {"FAILUSER", kUserFailureReport}, {"ORG", kOrganisationReport}, {"SEARCHQUERY", kSearchQueryReport},
      {"SEARCHWORD", kSearchWordReport}, {"INTSEARCHQUERY", kInternalSearchQueryReport},
      {"INTSEARCHWORD", kInternalSearchWordReport}, {"BROWSUM", kBrowserSummary}, {"BROW", kBrowserSummary},
      {"OS", kOperatingSystemReport}, {"SIZE", kFileSizeReport}, {"STATUS", kStatusCodeReport},
      {"PROCTIME", kProcessingTimeReport},
  };
  ReportSettings& rep = record().rep;
  for (const Stem& stem : stems) {
    // The chart, sortby and floor arrays are indexed by generic_index, while cols is indexed by
    // the report id itself. Mixing the two up would name the field of another report.
    int g = generic_index(stem.report);
    // The fields differ in type, so their addresses are held as void pointers. That is enough here
    // because only the address is compared.
    const std::pair<const char*, void*> suffixes[] = {{"COLS", &rep.cols[stem.report]},
                                                      {"CHART", &rep.chart[g]},
                                                      {"SORTBY", &rep.sortby[g]},
                                                      {"FLOOR", &rep.floor[g]}};
    // Keywords that do not exist are skipped below, so a misspelt stem would pass without a single
    // check. This flag turns that case into a failure.
    bool any = false;
    for (const auto& [suffix, field] : suffixes) {
      std::string keyword = std::string(stem.stem) + suffix;
      // Not each stem has all four keywords; a missing one is no error as long as another one
      // exists.
      if (find_command(keyword.c_str()) == nullptr) continue;
      EXPECT_EQ(target_of(keyword), field) << keyword;
      any = true;
    }
    EXPECT_TRUE(any) << stem.stem << " names no keyword";
  }
}

TEST(CommandTable, SubItemKeywordsTargetTheSubItemSettings) {
  struct SubStem {
    // Kept apart from the stem because the two can differ: SUBDOMAIN goes with SUBDOMSORTBY, and
    // SUBORG2 goes with SUBORGSORTBY.
    const char* pattern_keyword;
    const char* stem;  // of its SORTBY and FLOOR keywords
    ReportId report;
  };
  const SubStem stems[] = {
      {"REQARGS", "REQARGS", kRequestReport},
      {"REDIRARGS", "REDIRARGS", kRedirectionReport},
      {"FAILARGS", "FAILARGS", kFailureReport},
      {"SUBTYPE", "SUBTYPE", kFileTypeReport},
      {"SUBDIR", "SUBDIR", kDirectoryReport},
      {"SUBDOMAIN", "SUBDOM", kDomainReport},
      {"REFARGS", "REFARGS", kReferrerReport},
      {"REFDIR", "REFDIR", kReferringSiteReport},
      {"REDIRREFARGS", "REDIRREFARGS", kRedirectedReferrerReport},
      {"FAILREFARGS", "FAILREFARGS", kFailedReferrerReport},
      {"SUBORG2", "SUBORG", kOrganisationReport},
      {"SUBBROW", "SUBBROW", kBrowserSummary},
      {"SUBOS", "SUBOS", kOperatingSystemReport},
  };
  ReportSettings& rep = record().rep;
  for (const SubStem& sub : stems) {
    // One index serves the pattern tree, the sub-item sort order and the sub-item floor, so the
    // three keywords of a row must agree on the report.
    int g = generic_index(sub.report);
    std::string s = sub.stem;
    EXPECT_EQ(target_of(sub.pattern_keyword), &rep.trees[g]) << sub.pattern_keyword;
    EXPECT_EQ(target_of(s + "SORTBY"), &rep.sub_sortby[g]) << s;
    EXPECT_EQ(target_of(s + "FLOOR"), &rep.sub_floor[g]) << s;
  }
  // SUBDOM is a second keyword for the tree that SUBDOMAIN fills. SUBORG, in contrast, has a field
  // of its own, and only SUBORG2 points at the organisation tree.
  EXPECT_EQ(target_of("SUBDOM"), &rep.trees[generic_index(kDomainReport)]);
  EXPECT_EQ(target_of("SUBORG"), &rep.suborg);
}

TEST(CommandTable, TimeReportTargets) {
  // A cell holds one keyword or several separated by spaces, all of which must lead to the same
  // field. The row for kFiveReport, for example, says that FIVEREP and FIVE switch the same
  // report.
  struct Row {
    ReportId report;
    const char* on;
    const char* cols;
    const char* graph;
    const char* back;  // "" when the report has none
    const char* rows;
  };
  const Row rows[] = {
      {kYearly, "YEARLY", "YEARCOLS", "YEARGRAPH", "YEARBACK", "YEARROWS"},
      {kQuarterly, "QUARTERLY", "QUARTERLYCOLS", "QUARTERLYGRAPH", "QUARTERLYBACK", "QUARTERLYROWS"},
      {kMonthly, "MONTHLY", "MONTHCOLS", "MONTHGRAPH", "MONTHBACK", "MONTHROWS"},
      {kWeekly, "WEEKLY", "WEEKCOLS", "WEEKGRAPH", "WEEKBACK", "WEEKROWS"},
      {kDailyReport, "DAILYREP FULLDAILY", "DAYREPCOLS FULLDAYCOLS", "DAYREPGRAPH FULLDAYGRAPH",
       "DAYBACK DAYREPBACK FULLDAYBACK", "DAYROWS DAYREPROWS FULLDAYROWS"},
      {kDailySummary, "DAILYSUM DAILY", "DAYSUMCOLS DAYCOLS", "DAYSUMGRAPH DAYGRAPH", "", ""},
      {kHourlyReport, "HOURLYREP FULLHOURLY", "HOURREPCOLS FULLHOURCOLS", "HOURREPGRAPH FULLHOURGRAPH",
       "HOURBACK HOURREPBACK FULLHOURBACK", "HOURROWS HOURREPROWS FULLHOURROWS"},
      {kHourlySummary, "HOURLYSUM HOURLY", "HOURSUMCOLS HOURCOLS", "HOURSUMGRAPH HOURGRAPH", "", ""},
      {kWeekHour, "WEEKHOUR", "WEEKHOURCOLS", "WEEKHOURGRAPH", "", ""},
      {kQuarterReport, "QUARTERREP QUARTER", "QUARTERREPCOLS QUARTERCOLS", "QUARTERREPGRAPH QUARTERGRAPH",
       "QUARTERBACK QUARTERREPBACK", "QUARTERROWS QUARTERREPROWS"},
      {kQuarterSummary, "QUARTERSUM", "QUARTERSUMCOLS", "QUARTERSUMGRAPH", "", ""},
      {kFiveReport, "FIVEREP FIVE", "FIVEREPCOLS FIVECOLS", "FIVEREPGRAPH FIVEGRAPH", "FIVEBACK FIVEREPBACK",
       "FIVEROWS FIVEREPROWS"},
      {kFiveSummary, "FIVESUM", "FIVESUMCOLS", "FIVESUMGRAPH", "", ""},
  };
  ReportSettings& rep = record().rep;
  for (const Row& row : rows) {
    // These arrays are indexed by the report id directly, without generic_index. The keyword is
    // printed on failure because one cell can hold several.
    for (const std::string& k : words(row.on)) EXPECT_EQ(target_of(k), &rep.report_on[row.report]) << k;
    for (const std::string& k : words(row.cols)) EXPECT_EQ(target_of(k), &rep.cols[row.report]) << k;
    for (const std::string& k : words(row.graph)) EXPECT_EQ(target_of(k), &rep.graph[row.report]) << k;
    // The summaries and kWeekHour have an empty cell here and in the next line, so the loops do
    // nothing for them.
    for (const std::string& k : words(row.back)) EXPECT_EQ(target_of(k), &rep.back[row.report]) << k;
    for (const std::string& k : words(row.rows)) EXPECT_EQ(target_of(k), &rep.rows[row.report]) << k;
  }
}

TEST(CommandTable, ListTargets) {
  Settings& s = record();
  // Shortens the index expression in the table below; the include and alias arrays per report are
  // indexed by generic_index.
  auto report = [](ReportId id) { return generic_index(id); };
  // INCLUDE and EXCLUDE keywords of one subject share a single field, so VHOSTEXCLUDE points at
  // item_include and STATUSEXCLUDE at the same place as STATUSINCLUDE. 304ISSUCCESS uses the same
  // status_table array, but starts kStatusCodes elements further on.
  const std::pair<const char*, void*> rows[] = {
      {"FILEINCLUDE", &s.item_include[kFileItem]},
      {"VHOSTEXCLUDE", &s.item_include[kVirtualHost]},
      {"BROWINCLUDE", &s.item_include[kBrowserItem]},
      {"HOSTREPINCLUDE", &s.report_include[report(kHostReport)]},
      {"REFREPEXCLUDE", &s.report_include[report(kReferrerReport)]},
      {"FULLBROWINCLUDE", &s.report_include[report(kBrowserReport)]},
      {"BROWSUMEXCLUDE", &s.report_include[report(kBrowserSummary)]},
      {"TYPEINCLUDE", &s.report_include[report(kFileTypeReport)]},
      {"DOMEXCLUDE", &s.report_include[report(kDomainReport)]},
      {"DIRINCLUDE", &s.report_include[report(kDirectoryReport)]},
      {"REFSITEEXCLUDE", &s.report_include[report(kReferringSiteReport)]},
      {"LINKINCLUDE", &s.link_include[report(kRequestReport)]},
      {"REQLINKEXCLUDE", &s.link_include[report(kRequestReport)]},
      {"FAILREFLINKINCLUDE", &s.link_include[report(kFailedReferrerReport)]},
      {"PAGEINCLUDE", &s.page_include},
      {"ARGSEXCLUDE", &s.args_include},
      {"REFARGSINCLUDE", &s.refargs_include},
      {"ROBOTEXCLUDE", &s.robot_include},
      {"USERALIAS", &s.item_alias[kUserItem]},
      {"HOSTOUTPUTALIAS", &s.report_alias[report(kHostReport)]},
      {"REFOUTPUTALIAS", &s.report_alias[report(kReferrerReport)]},
      {"DOMOUTPUTALIAS", &s.report_alias[report(kDomainReport)]},
      {"FULLBROWOUTPUTALIAS", &s.report_alias[report(kBrowserReport)]},
      {"BROWOUTPUTALIAS", &s.report_alias[report(kBrowserSummary)]},
      {"USEROUTPUTALIAS", &s.report_alias[report(kUserReport)]},
      {"STATUSINCLUDE", &s.status_table[0]},
      {"STATUSEXCLUDE", &s.status_table[0]},
      {"304ISSUCCESS", &s.status_table[kStatusCodes]},
      {"SEARCHENGINE", &s.searchengine},
      {"INTSEARCHENGINE", &s.intsearchengine},
      {"UNCOMPRESS", &g_run.uncompress},
      {"DOMLEVEL", &g_run.dom_levels[0]},
      {"LOGFORMAT", &g_run.current_formats},
      {"APACHELOGFORMAT", &g_run.current_formats},
      {"DEFAULTLOGFORMAT", &g_run.default_formats},
      {"APACHEDEFAULTLOGFORMAT", &g_run.default_formats},
  };
  for (const auto& [keyword, field] : rows) EXPECT_EQ(target_of(keyword), field) << keyword;
}

TEST(CommandTable, ValueTargets) {
  Settings& s = record();
  // A target that is element 0 of an array stands for the array as a whole, as for ALL, ALLBACK
  // and REPORTORDER. Different spellings must meet in one field: REFERER and REFERRER, or
  // PLAINPAGEWIDTH and ASCIIPAGEWIDTH.
  const std::pair<const char*, void*> rows[] = {
      {"ALL", &s.rep.report_on[0]},        {"ALLBACK", &s.rep.back[0]},
      {"ALLCHARTS", &s.rep.chart[0]},      {"ALLGRAPH", &s.rep.graph[0]},
      {"TIMECOLS", &s.rep.cols[0]},        {"REPORTORDER", &s.rep.report_order[0]},
      {"LANGUAGE", &s.rep},                {"REFERER", &s.rep.report_on[kReferrerReport]},
      {"REFERRER", &s.rep.report_on[kReferrerReport]},
      {"ORGANIZATION", &s.rep.report_on[kOrganisationReport]},
      {"BROWSER", &s.rep.report_on[kBrowserSummary]},
      {"FULLBROWSER", &s.rep.report_on[kBrowserReport]},
      {"GENERAL", &s.rep.report_on[kGeneralSummary]},
      {"SETTINGS", &g_run.settings_requested}, {"CGI", &g_diag.cgi},
      {"DEBUG", &g_diag.debug_classes},    {"WARNINGS", &g_diag.warning_classes},
      {"GENSUMLINES", &s.rep.gensumlines}, {"ERRLINELENGTH", &g_diag.line_length},
      {"PROGRESSFREQ", &g_run.progress_freq}, {"DNS", &g_run.dns_level},
      {"DNSFILE", &g_run.dnsfile},         {"DNSBADHOURS", &g_run.dns_bad_hours},
      {"TIMEOFFSET", &g_run.timeoffset},   {"LOGTIMEOFFSET", &g_run.logtimeoffset},
      {"RSTHRESH", &s.rep.reportspan_threshold},
      {"PRESEP", &s.rep.compsep},          {"DECPT", &s.rep.decpoint},
      {"PLAINPAGEWIDTH", &s.rep.plain_page_width},
      {"ASCIIPAGEWIDTH", &s.rep.plain_page_width},
      {"CASE", &s.case_insensitive},       {"USERCASE", &s.usercase},
      {"BASEURL", &s.baseurl},             {"FROM", &s.from_text},
      {"DIRSUFFIX", &s.dirsuffix},         {"OUTFILE", &s.rep.outfile},
      {"VHOSTLOWMEM", &s.lowmem[kVirtualHost]}, {"REFLOWMEM", &s.lowmem[kReferrerItem]},
      {"SEARCHCHARCONVERT", &s.searchcharconvert},
  };
  for (const auto& [keyword, field] : rows) EXPECT_EQ(target_of(keyword), field) << keyword;
}
