#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "config/command_table.h"
#include "config/format_handlers.h"
#include "config/list_handlers.h"
#include "config/run_values.h"
#include "config/value_handlers.h"

namespace {

std::vector<std::string> words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

struct Family {
  const char* name;
  CommandHandler handler;
  std::size_t size;  // as counted where the family is described
  const char* keywords;
};

// The keyword lists of every handler family, as the command language
// describes them.
const Family kFamilies[] = {
    {"on/off", handle_onoff, 81,
     "304ISSUCCESS YEARLY QUARTERLY MONTHLY WEEKLY DAILYREP FULLDAILY DAILYSUM DAILY HOURLYREP FULLHOURLY "
     "HOURLYSUM HOURLY WEEKHOUR QUARTERREP QUARTER QUARTERSUM FIVEREP FIVE FIVESUM GENERAL LASTSEVEN RUNTIME "
     "REPORTSPAN DESCRIPTIONS REQUEST REDIR REDIRECTION FAILURE FILETYPE SIZE PROCTIME DIRECTORY HOST REDIRHOST "
     "FAILHOST DOMAIN ORGANISATION ORGANIZATION REFERRER REFERER REFSITE REDIRREF FAILREF BROWSERREP BROWREP "
     "FULLBROWSER BROWSERSUM BROWSUM BROWSER OSREP VHOST REDIRVHOST FAILVHOST USER REDIRUSER FAILUSER SEARCHQUERY "
     "SEARCHWORD INTSEARCHQUERY INTSEARCHWORD STATUS YEARBACK QUARTERLYBACK MONTHBACK WEEKBACK DAYBACK DAYREPBACK "
     "FULLDAYBACK HOURBACK HOURREPBACK FULLHOURBACK QUARTERBACK QUARTERREPBACK FIVEBACK FIVEREPBACK RAWBYTES "
     "NOROBOTS SETTINGS CGI SEARCHCHARCONVERT"},
    {"ALL", handle_all_reports, 1, "ALL"},
    {"ALLBACK", handle_allback, 1, "ALLBACK"},
    {"GOTOS", handle_gotos, 1, "GOTOS"},
    {"CASE", handle_case, 2, "CASE USERCASE"},
    {"WEEKBEGINSON", handle_weekbeginson, 1, "WEEKBEGINSON"},
    {"OUTPUT", handle_output, 1, "OUTPUT"},
    {"DNS", handle_dns, 1, "DNS"},
    {"SORTBY", handle_sortby, 43,
     "REQSORTBY REQARGSSORTBY REDIRSORTBY REDIRARGSSORTBY FAILSORTBY FAILARGSSORTBY TYPESORTBY SUBTYPESORTBY "
     "DIRSORTBY SUBDIRSORTBY HOSTSORTBY REDIRHOSTSORTBY FAILHOSTSORTBY DOMSORTBY SUBDOMSORTBY ORGSORTBY "
     "SUBORGSORTBY REFSORTBY REFARGSSORTBY REFSITESORTBY REFDIRSORTBY REDIRREFSORTBY REDIRREFARGSSORTBY "
     "FAILREFSORTBY FAILREFARGSSORTBY BROWREPSORTBY FULLBROWSORTBY BROWSUMSORTBY BROWSORTBY SUBBROWSORTBY OSSORTBY "
     "SUBOSSORTBY STATUSSORTBY VHOSTSORTBY REDIRVHOSTSORTBY FAILVHOSTSORTBY USERSORTBY REDIRUSERSORTBY "
     "FAILUSERSORTBY SEARCHQUERYSORTBY SEARCHWORDSORTBY INTSEARCHQUERYSORTBY INTSEARCHWORDSORTBY"},
    {"CHART", handle_chart, 30,
     "REQCHART REDIRCHART FAILCHART TYPECHART SIZECHART PROCTIMECHART DIRCHART HOSTCHART REDIRHOSTCHART "
     "FAILHOSTCHART DOMCHART ORGCHART REFCHART REFSITECHART REDIRREFCHART FAILREFCHART BROWREPCHART BROWSUMCHART "
     "OSCHART VHOSTCHART REDIRVHOSTCHART FAILVHOSTCHART USERCHART REDIRUSERCHART FAILUSERCHART SEARCHQUERYCHART "
     "SEARCHWORDCHART INTSEARCHQUERYCHART INTSEARCHWORDCHART STATUSCHART"},
    {"ALLCHART", handle_allchart, 2, "ALLCHART ALLCHARTS"},
    {"LANGUAGE", handle_language, 1, "LANGUAGE"},
    {"strings", handle_string, 22,
     "CHARTDIR LOCALCHARTDIR COMPSEP PRESEP HOSTNAME HOSTURL LOGO STYLESHEET BASEURL IMAGEDIR HEADERFILE "
     "FOOTERFILE LANGFILE OUTFILE CACHEOUTFILE DOMAINSFILE DESCFILE DIRSUFFIX FROM TO DNSFILE DNSLOCKFILE"},
    {"characters", handle_char, 5, "SEPCHAR REPSEPCHAR DECPOINT DECPT MARKCHAR"},
    {"BARSTYLE", handle_barstyle, 1, "BARSTYLE"},
    {"GRAPH", handle_graph, 19,
     "YEARGRAPH QUARTERLYGRAPH MONTHGRAPH WEEKGRAPH DAYREPGRAPH FULLDAYGRAPH DAYSUMGRAPH DAYGRAPH HOURREPGRAPH "
     "FULLHOURGRAPH HOURSUMGRAPH HOURGRAPH WEEKHOURGRAPH QUARTERREPGRAPH QUARTERGRAPH QUARTERSUMGRAPH FIVEREPGRAPH "
     "FIVEGRAPH FIVESUMGRAPH"},
    {"ALLGRAPH", handle_allgraph, 2, "ALLGRAPH ALLGRAPHS"},
    {"unsigned", handle_unsigned, 25,
     "PROGRESSFREQ REPORTSPANTHRESHOLD RSTHRESH YEARROWS QUARTERLYROWS MONTHROWS WEEKROWS DAYROWS DAYREPROWS "
     "FULLDAYROWS HOURROWS HOURREPROWS FULLHOURROWS QUARTERROWS QUARTERREPROWS FIVEROWS FIVEREPROWS ASCIIPAGEWIDTH "
     "PLAINPAGEWIDTH HTMLPAGEWIDTH LATEXPAGEWIDTH MINGRAPHWIDTH ERRLINELENGTH DNSGOODHOURS DNSBADHOURS"},
    {"LOWMEM", handle_lowmem, 6, "FILELOWMEM HOSTLOWMEM REFLOWMEM BROWLOWMEM USERLOWMEM VHOSTLOWMEM"},
    {"time offsets", handle_timeoffset, 2, "TIMEOFFSET LOGTIMEOFFSET"},
    {"COLS", handle_cols, 51,
     "YEARCOLS QUARTERLYCOLS MONTHCOLS WEEKCOLS DAYREPCOLS FULLDAYCOLS DAYSUMCOLS DAYCOLS HOURREPCOLS FULLHOURCOLS "
     "HOURSUMCOLS HOURCOLS WEEKHOURCOLS QUARTERREPCOLS QUARTERCOLS QUARTERSUMCOLS FIVEREPCOLS FIVECOLS FIVESUMCOLS "
     "REQCOLS REDIRCOLS FAILCOLS TYPECOLS SIZECOLS PROCTIMECOLS DIRCOLS HOSTCOLS REDIRHOSTCOLS FAILHOSTCOLS DOMCOLS "
     "ORGCOLS REFCOLS REFSITECOLS REDIRREFCOLS FAILREFCOLS BROWREPCOLS FULLBROWCOLS BROWSUMCOLS BROWCOLS OSCOLS "
     "VHOSTCOLS REDIRVHOSTCOLS FAILVHOSTCOLS USERCOLS REDIRUSERCOLS FAILUSERCOLS SEARCHQUERYCOLS SEARCHWORDCOLS "
     "INTSEARCHQUERYCOLS INTSEARCHWORDCOLS STATUSCOLS"},
    {"TIMECOLS", handle_timecols, 1, "TIMECOLS"},
    {"FLOOR", handle_floor, 43,
     "REQFLOOR REQARGSFLOOR REDIRFLOOR REDIRARGSFLOOR FAILFLOOR FAILARGSFLOOR TYPEFLOOR SUBTYPEFLOOR DIRFLOOR "
     "SUBDIRFLOOR HOSTFLOOR REDIRHOSTFLOOR FAILHOSTFLOOR DOMFLOOR SUBDOMFLOOR ORGFLOOR SUBORGFLOOR REFFLOOR "
     "REFARGSFLOOR REFSITEFLOOR REFDIRFLOOR REDIRREFFLOOR REDIRREFARGSFLOOR FAILREFFLOOR FAILREFARGSFLOOR "
     "BROWREPFLOOR FULLBROWFLOOR BROWSUMFLOOR BROWFLOOR SUBBROWFLOOR OSFLOOR SUBOSFLOOR VHOSTFLOOR REDIRVHOSTFLOOR "
     "FAILVHOSTFLOOR USERFLOOR REDIRUSERFLOOR FAILUSERFLOOR SEARCHQUERYFLOOR SEARCHWORDFLOOR INTSEARCHQUERYFLOOR "
     "INTSEARCHWORDFLOOR STATUSFLOOR"},
    {"letter sets", handle_letterset, 3, "DEBUG WARNINGS GENSUMLINES"},
    {"REPORTORDER", handle_reportorder, 1, "REPORTORDER"},
    {"sub-item patterns", handle_subitems, 14,
     "REQARGS REDIRARGS FAILARGS REFARGS REDIRREFARGS FAILREFARGS SUBDOMAIN SUBDOM SUBDIR SUBTYPE REFDIR SUBBROW "
     "SUBOS SUBORG2"},
    {"SUBORG", handle_suborg, 1, "SUBORG"},
    {"UNCOMPRESS", handle_uncompress, 1, "UNCOMPRESS"},
    {"search engines", handle_searchengine, 2, "SEARCHENGINE INTSEARCHENGINE"},
    {"DOMLEVEL", handle_domlevel, 1, "DOMLEVEL"},
    {"include", handle_include, 41,
     "FILEINCLUDE HOSTINCLUDE REFINCLUDE BROWINCLUDE USERINCLUDE VHOSTINCLUDE REQINCLUDE REDIRINCLUDE FAILINCLUDE "
     "HOSTREPINCLUDE REDIRHOSTINCLUDE FAILHOSTINCLUDE ORGINCLUDE REFREPINCLUDE REDIRREFINCLUDE FAILREFINCLUDE "
     "BROWSUMINCLUDE BROWREPINCLUDE FULLBROWINCLUDE OSINCLUDE VHOSTREPINCLUDE REDIRVHOSTINCLUDE FAILVHOSTINCLUDE "
     "USERREPINCLUDE REDIRUSERINCLUDE FAILUSERINCLUDE SEARCHQUERYINCLUDE SEARCHWORDINCLUDE INTSEARCHQUERYINCLUDE "
     "INTSEARCHWORDINCLUDE LINKINCLUDE REQLINKINCLUDE REDIRLINKINCLUDE FAILLINKINCLUDE REFLINKINCLUDE "
     "REDIRREFLINKINCLUDE FAILREFLINKINCLUDE ARGSINCLUDE REFARGSINCLUDE PAGEINCLUDE ROBOTINCLUDE"},
    {"include, leading dot dropped", handle_include_dot, 2, "TYPEINCLUDE DOMINCLUDE"},
    {"include, trailing slash dropped", handle_include_slash, 2, "DIRINCLUDE REFSITEINCLUDE"},
    {"exclude", handle_exclude, 41,
     "FILEEXCLUDE HOSTEXCLUDE REFEXCLUDE BROWEXCLUDE USEREXCLUDE VHOSTEXCLUDE REQEXCLUDE REDIREXCLUDE FAILEXCLUDE "
     "HOSTREPEXCLUDE REDIRHOSTEXCLUDE FAILHOSTEXCLUDE ORGEXCLUDE REFREPEXCLUDE REDIRREFEXCLUDE FAILREFEXCLUDE "
     "BROWSUMEXCLUDE BROWREPEXCLUDE FULLBROWEXCLUDE OSEXCLUDE VHOSTREPEXCLUDE REDIRVHOSTEXCLUDE FAILVHOSTEXCLUDE "
     "USERREPEXCLUDE REDIRUSEREXCLUDE FAILUSEREXCLUDE SEARCHQUERYEXCLUDE SEARCHWORDEXCLUDE INTSEARCHQUERYEXCLUDE "
     "INTSEARCHWORDEXCLUDE LINKEXCLUDE REQLINKEXCLUDE REDIRLINKEXCLUDE FAILLINKEXCLUDE REFLINKEXCLUDE "
     "REDIRREFLINKEXCLUDE FAILREFLINKEXCLUDE ARGSEXCLUDE REFARGSEXCLUDE PAGEEXCLUDE ROBOTEXCLUDE"},
    {"exclude, leading dot dropped", handle_exclude_dot, 2, "TYPEEXCLUDE DOMEXCLUDE"},
    {"exclude, trailing slash dropped", handle_exclude_slash, 2, "DIREXCLUDE REFSITEEXCLUDE"},
    {"aliases", handle_alias, 54,
     "FILEALIAS HOSTALIAS REFALIAS BROWALIAS USERALIAS VHOSTALIAS REQALIAS REQOUTPUTALIAS REDIRALIAS "
     "REDIROUTPUTALIAS FAILALIAS FAILOUTPUTALIAS TYPEALIAS TYPEOUTPUTALIAS DIRALIAS DIROUTPUTALIAS HOSTREPALIAS "
     "HOSTOUTPUTALIAS REDIRHOSTALIAS REDIRHOSTOUTPUTALIAS FAILHOSTALIAS FAILHOSTOUTPUTALIAS DOMALIAS DOMOUTPUTALIAS "
     "ORGALIAS ORGOUTPUTALIAS REFREPALIAS REFOUTPUTALIAS REFSITEALIAS REFSITEOUTPUTALIAS REDIRREFALIAS "
     "REDIRREFOUTPUTALIAS FAILREFALIAS FAILREFOUTPUTALIAS BROWREPALIAS BROWREPOUTPUTALIAS FULLBROWOUTPUTALIAS "
     "BROWSUMALIAS BROWSUMOUTPUTALIAS BROWOUTPUTALIAS OSALIAS OSOUTPUTALIAS VHOSTREPALIAS VHOSTOUTPUTALIAS "
     "REDIRVHOSTALIAS REDIRVHOSTOUTPUTALIAS FAILVHOSTALIAS FAILVHOSTOUTPUTALIAS USERREPALIAS USEROUTPUTALIAS "
     "REDIRUSERALIAS REDIRUSEROUTPUTALIAS FAILUSERALIAS FAILUSEROUTPUTALIAS"},
    {"STATUSINCLUDE", handle_statusinclude, 1, "STATUSINCLUDE"},
    {"STATUSEXCLUDE", handle_statusexclude, 1, "STATUSEXCLUDE"},
    {"ERRFILE", handle_errfile, 1, "ERRFILE"},
    {"LOGFILE", handle_logfile, 1, "LOGFILE"},
    {"CACHEFILE", handle_cachefile, 1, "CACHEFILE"},
    {"CONFIGFILE", handle_configfile, 1, "CONFIGFILE"},
    {"formats", handle_logformat, 2, "LOGFORMAT DEFAULTLOGFORMAT"},
    {"Apache formats", handle_apachelogformat, 2, "APACHELOGFORMAT APACHEDEFAULTLOGFORMAT"},
};

Settings& record() {
  static Settings s{};
  return s;
}

void* target_of(const std::string& keyword) {
  const CommandEntry* entry = find_command(keyword.c_str());
  if (entry == nullptr || entry->target == nullptr) return nullptr;
  return entry->target(record());
}

}  // namespace

TEST(CommandTable, KeywordsAreUniqueAndUpperCase) {
  std::set<std::string> seen;
  for (const CommandEntry& entry : kCommandTable) {
    ASSERT_NE(entry.keyword, nullptr);
    ASSERT_NE(entry.handler, nullptr) << entry.keyword;
    EXPECT_TRUE(seen.insert(entry.keyword).second) << "repeated " << entry.keyword;
    for (const char* c = entry.keyword; *c != '\0'; ++c)
      EXPECT_TRUE((*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) << entry.keyword;
  }
  EXPECT_EQ(seen.size(), 519u);
}

TEST(CommandTable, EveryFamilyHasExactlyItsKeywords) {
  std::map<std::string, std::string> family_of;
  std::size_t total = 0;
  for (const Family& family : kFamilies) {
    std::vector<std::string> keywords = words(family.keywords);
    EXPECT_EQ(keywords.size(), family.size) << family.name;
    total += keywords.size();
    for (const std::string& keyword : keywords) {
      EXPECT_TRUE(family_of.emplace(keyword, family.name).second) << keyword << " in two families";
      const CommandEntry* entry = find_command(keyword.c_str());
      ASSERT_NE(entry, nullptr) << keyword << " missing";
      EXPECT_EQ(entry->handler, family.handler) << keyword << " is not handled as " << family.name;
    }
  }
  EXPECT_EQ(total, static_cast<std::size_t>(kCommandCount));
  for (const CommandEntry& entry : kCommandTable)
    EXPECT_TRUE(family_of.count(entry.keyword)) << entry.keyword << " belongs to no family";
}

TEST(CommandTable, FindIsExactAndCaseSensitive) {
  EXPECT_STREQ(find_command("LOGFILE")->keyword, "LOGFILE");
  EXPECT_STREQ(find_command("REFERER")->keyword, "REFERER");
  EXPECT_EQ(find_command("logfile"), nullptr);
  EXPECT_EQ(find_command("LOGFIL"), nullptr);
  EXPECT_EQ(find_command("LOGFILES"), nullptr);
  EXPECT_EQ(find_command(""), nullptr);
}

TEST(CommandTable, OnlyTheFileCommandsHaveNoTarget) {
  const std::set<std::string> untargeted = {"ERRFILE", "LOGFILE", "CACHEFILE", "CONFIGFILE"};
  const auto* record_start = reinterpret_cast<const char*>(&record());
  const auto* run_start = reinterpret_cast<const char*>(&g_run);
  const auto* diag_start = reinterpret_cast<const char*>(&g_diag);
  for (const CommandEntry& entry : kCommandTable) {
    if (untargeted.count(entry.keyword)) {
      EXPECT_EQ(entry.target, nullptr) << entry.keyword;
      continue;
    }
    ASSERT_NE(entry.target, nullptr) << entry.keyword;
    const auto* at = static_cast<const char*>(entry.target(record()));
    bool in_record = at >= record_start && at < record_start + sizeof(Settings);
    bool in_run = at >= run_start && at < run_start + sizeof(RunValues);
    bool in_diag = at >= diag_start && at < diag_start + sizeof(DiagnosticState);
    EXPECT_TRUE(in_record || in_run || in_diag) << entry.keyword;
  }
}

// Per-report settings by the stem of their keywords.
TEST(CommandTable, GenericReportTargetsFollowTheirStems) {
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
  int checked = 0;
  for (const Stem& stem : stems) {
    int g = generic_index(stem.report);
    std::string s = stem.stem;
    if (find_command((s + "COLS").c_str())) {
      EXPECT_EQ(target_of(s + "COLS"), &rep.cols[stem.report]) << s;
      ++checked;
    }
    if (find_command((s + "CHART").c_str())) {
      EXPECT_EQ(target_of(s + "CHART"), &rep.chart[g]) << s;
      ++checked;
    }
    if (find_command((s + "SORTBY").c_str())) {
      EXPECT_EQ(target_of(s + "SORTBY"), &rep.sortby[g]) << s;
      ++checked;
    }
    if (find_command((s + "FLOOR").c_str())) {
      EXPECT_EQ(target_of(s + "FLOOR"), &rep.floor[g]) << s;
      ++checked;
    }
  }
  // Every COLS keyword of a generic report (32 with the synonyms), every
  // CHART, and the SORTBY and FLOOR keywords other than the 13 sub-item ones.
  EXPECT_EQ(checked, 32 + 30 + (43 - 13) + (43 - 13));
}

TEST(CommandTable, SubItemKeywordsTargetTheSubItemSettings) {
  struct SubStem {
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
    int g = generic_index(sub.report);
    std::string s = sub.stem;
    EXPECT_EQ(target_of(sub.pattern_keyword), &rep.trees[g]) << sub.pattern_keyword;
    EXPECT_EQ(target_of(s + "SORTBY"), &rep.sub_sortby[g]) << s;
    EXPECT_EQ(target_of(s + "FLOOR"), &rep.sub_floor[g]) << s;
  }
  EXPECT_EQ(target_of("SUBDOM"), &rep.trees[generic_index(kDomainReport)]);
  EXPECT_EQ(target_of("SUBORG"), &rep.suborg);
}

TEST(CommandTable, TimeReportTargets) {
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
    for (const std::string& k : words(row.on)) EXPECT_EQ(target_of(k), &rep.report_on[row.report]) << k;
    for (const std::string& k : words(row.cols)) EXPECT_EQ(target_of(k), &rep.cols[row.report]) << k;
    for (const std::string& k : words(row.graph)) EXPECT_EQ(target_of(k), &rep.graph[row.report]) << k;
    for (const std::string& k : words(row.back)) EXPECT_EQ(target_of(k), &rep.back[row.report]) << k;
    for (const std::string& k : words(row.rows)) EXPECT_EQ(target_of(k), &rep.rows[row.report]) << k;
  }
}

TEST(CommandTable, ListTargets) {
  Settings& s = record();
  auto report = [](ReportId id) { return generic_index(id); };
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
