/*
 * Checks the two steps between reading the configuration and starting a run: check_settings, which
 * repairs or questions the settings, and prepare_run, which reads the language file and builds
 * what the run needs from them. The fixture writes a configuration file, reads it into s, and then
 * runs the first step or both in that order. Most tests are tables whose rows call SetUp again for
 * fresh settings. Messages are compared as exact text, and fatal ones are caught in a child
 * process.
 */
#include "config/finalise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "config/config_line.h"
#include "config/config_reader.h"
#include "input/format_items.h"
#include "input/logfile_open.h"
#include "process/alias_list.h"
#include "process/include_list.h"
#include "process/item_trees.h"
#include "process/regex.h"
#include "records/run_values.h"
#include "test_support.h"
#include "tree_listing.h"

namespace {

// The room the tests' matches work in, as a reader's decisions hold one.
RegexMatch match;

constexpr const char* kAllLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string kLanguageFile = std::string(VANTREL_TEST_DATA) + "/../lang/uk.lng";
const std::string kDomainsFile = std::string(VANTREL_TEST_DATA) + "/../lang/ukdom.tab";

std::string warn(char letter, const std::string& text) {
  return std::string("quorix: Warning ") + letter + ": " + text + "\n";
}

// Writes a floor as value, qualifier if there is one, and criterion: "-50/0" is -50 by requests,
// "10/14" is 10 by bytes. The cast drops any fraction.
std::string floor_of(const FloorSpec& floor) {
  std::string out = std::to_string(static_cast<int>(floor.value));
  if (floor.qualifier != 0) out += floor.qualifier;
  return out + "/" + std::to_string(floor.criterion);
}

// Joins the patterns in list order, so a dropped pattern is simply absent and an empty list gives
// an empty string.
std::string patterns_of(const IncludeEntry* list) {
  std::string out;
  for (; list != nullptr; list = list->next) out += std::string(out.empty() ? "" : ",") + list->pattern;
  return out;
}

// Every test is a run with every warning shown, every report off unless its
// lines switch it on, and the project's own language file.
class Finalisation : public ::testing::Test {
 protected:
  void SetUp() override {
    s = &fresh_settings();
    set_owned_string(&g_diag.warning_classes, kAllLetters);
    // Debugging messages would land in the same captured text as the warnings and spoil the exact
    // comparisons.
    set_owned_string(&g_diag.debug_classes, "");
    dir = scratch_dir();
  }

  void configure(const std::string& lines) {
    // The fixed lines come first so that a test's own lines can override them, as a second OUTFILE
    // or LANGFILE does. ALL OFF keeps reports a row does not name from adding warnings of their
    // own.
    std::string path =
        write_file(dir + "/test.cfg", "ALL OFF\nOUTFILE report.html\nLANGFILE " + kLanguageFile + "\n" + lines + "\n");
    CapturedErrors quiet;
    plain_messages();
    // A failed ASSERT leaves only this helper, not the test that called it. The lines must be read
    // without any message, so that whatever is captured later comes from the checks.
    ASSERT_EQ(config_file_read(path.c_str(), *s), 0);
    ASSERT_EQ(quiet.text(), "") << lines;
  }

  // The warnings of check_settings for the lines.
  std::string checked(const std::string& lines) {
    configure(lines);
    // Capturing starts only after configure has finished, so the text returned is that of
    // check_settings alone.
    CapturedErrors errors;
    plain_messages();
    check_settings(*s);
    return errors.text();
  }

  std::string finalised(const std::string& lines) {
    // check_settings must run before prepare_run, and its warnings are put first to keep the order
    // in which they were given. Fatal choices cannot go through here, because the exit would end
    // the test program.
    std::string warnings = checked(lines);
    CapturedErrors errors;
    plain_messages();
    prepare_run(*s);
    return warnings + errors.text();
  }

  // The project's language file with another character set.
  std::string language_with_charset(const std::string& charset) {
    // Everything before the line "Sun" is replaced by the one charset line, and the strings from
    // "Sun" on stay in place. The character set thus remains the first string, lang.strings[0].
    std::string text = read_file(kLanguageFile);
    return write_file(dir + "/other.lng", charset + "\n" + text.substr(text.find("\nSun\n") + 1));
  }

  Settings* s = nullptr;
  std::string dir;
};

// One row of a repair table: the lines to read, the warnings in the order they must come, and a
// function that picks the setting to look at and writes it as text. The function lets one loop
// check columns, floors, widths and lists alike.
struct RepairCase {
  const char* lines;
  std::vector<std::string> warnings;
  std::function<std::string(const Settings&)> value;
  const char* expected;
};

// Sort methods, floors and charts are held by generic index, while cols and back are indexed by
// the report id itself. Mixing the two would read another report's entry.
int g(ReportId id) { return generic_index(id); }

TEST_F(Finalisation, RepairsReportChoicesWithTheirWarnings) {
  // In this table a C warning goes with a changed setting and a D warning with one left alone.
  // MONTHCOLS RPCS loses C and S and becomes RP, but a GRAPH of B outside COLS is only mentioned.
  // Repairs come before comparisons: SN is first emptied and then reported as having no COLS, and
  // an illegal TYPECHART becomes requests before it is compared with the sort by bytes.
  const RepairCase cases[] = {
      {"MONTHLY ON\nMONTHCOLS RPCS",
       {warn('C', "In Monthly Report, C, c, D, d, E, e, Q, q, S, s and N not allowed in COLS: ignoring them")},
       [](const Settings& t) { return column_letters(t.rep.cols[kMonthly]); },
       "RP"},
      {"MONTHLY ON\nMONTHCOLS SN",
       {warn('C', "In Monthly Report, C, c, D, d, E, e, Q, q, S, s and N not allowed in COLS: ignoring them"),
        warn('D', "Monthly Report contains no COLS")},
       [](const Settings& t) { return column_letters(t.rep.cols[kMonthly]); },
       ""},
      {"MONTHLY ON\nMONTHCOLS R\nMONTHGRAPH B",
       {warn('D', "In Monthly Report, GRAPH (B) isn't included in COLS")},
       [](const Settings& t) { return column_letters(t.rep.cols[kMonthly]); },
       "R"},
      {"REQUEST ON\nREQCOLS RP",
       {warn('C', "In Request Report, P and Q not allowed in COLS: ignoring them")},
       [](const Settings& t) { return column_letters(t.rep.cols[kRequestReport]); },
       "R"},
      {"REQUEST ON\nREQCOLS RS\nREQSORTBY PAGES7\nREQFLOOR 10q\nREQARGSSORTBY PAGES7\nREQARGSFLOOR 5q",
       {warn('C', "In Request Report, illegal SORTBY (7-day pages): will sort by requests instead"),
        warn('C', "In Request Report, illegal FLOOR (7-day pages): will use requests instead"),
        warn('C', "In Request Report, illegal ARGSSORTBY (7-day pages): will sort by requests instead"),
        warn('C', "In Request Report, illegal ARGSFLOOR (7-day pages): will use requests instead")},
       [](const Settings& t) {
         // Sort, floor, sub-sort and sub-floor are read together. The illegal seven-day pages
         // become 1, the value REQUESTS7 has in the Search Query row below. Only the criterion of
         // a floor changes: 10q becomes 10/1 and keeps its 10.
         int r = g(kRequestReport);
         return std::to_string(t.rep.sortby[r]) + " " + floor_of(t.rep.floor[r]) + " " +
                std::to_string(t.rep.sub_sortby[r]) + " " + floor_of(t.rep.sub_floor[r]);
       },
       "1 10/1 1 5/1"},
      {"FILETYPE ON\nTYPECOLS RPpQqb",
       {warn('C', "In File Type Report, P, p, Q and q not allowed in COLS: ignoring them")},
       [](const Settings& t) { return column_letters(t.rep.cols[kFileTypeReport]); },
       "Rb"},
      {"FILETYPE ON\nTYPECHART PAGES",
       {warn('C', "In File Type Report, illegal CHART (pages): will chart by requests instead"),
        warn('D', "In File Type Report, CHART (requests) doesn't match SORTBY (bytes)")},
       [](const Settings& t) { return std::to_string(t.rep.chart[g(kFileTypeReport)]); },
       "0"},
      // Charts exist only in HTML: elsewhere they are neither repaired nor compared.
      {"OUTPUT ASCII\nFILETYPE ON\nTYPECHART PAGES",
       {},
       [](const Settings& t) { return std::to_string(t.rep.chart[g(kFileTypeReport)]); },
       "2"},
      {"FAILURE ON\nFAILCOLS RPb",
       {warn('C', "In Failure Report, P, p, Q, q B, b, C and c not allowed in COLS: ignoring them")},
       [](const Settings& t) { return column_letters(t.rep.cols[kFailureReport]); },
       "R"},
      {"FAILURE ON\nFAILSORTBY BYTES",
       {warn('C', "In Failure Report, illegal SORTBY (bytes): will sort by requests instead")},
       [](const Settings& t) { return std::to_string(t.rep.sortby[g(kFailureReport)]); },
       "0"},
      {"FAILURE ON\nFAILFLOOR 5b",
       {warn('C', "In Failure Report, illegal FLOOR (bytes): will use -50r instead")},
       [](const Settings& t) { return floor_of(t.rep.floor[g(kFailureReport)]); },
       "-50/0"},
      {"FAILURE ON\nFAILCHART PAGES",
       {warn('C', "In Failure Report, illegal CHART (pages): will chart by requests instead")},
       [](const Settings& t) { return std::to_string(t.rep.chart[g(kFailureReport)]); },
       "0"},
      {"FAILURE ON\nFAILARGSSORTBY PAGES\nFAILARGSFLOOR 10b",
       {warn('C', "In Failure Report, illegal ARGSSORTBY (pages): will sort by requests instead"),
        warn('C', "In Failure Report, illegal ARGSFLOOR (bytes): will use -1r instead")},
       [](const Settings& t) {
         // Here the whole floor is replaced, value included: 10b becomes -1/0, not 10/0 as the
         // Request Report's repair would suggest.
         int f = g(kFailureReport);
         return std::to_string(t.rep.sub_sortby[f]) + " " + floor_of(t.rep.sub_floor[f]);
       },
       "0 -1/0"},
      {"STATUS ON\nSTATUSCOLS RB",
       {warn('C', "In Status Code Report, P, p, Q, q B, b, C and c not allowed in COLS: ignoring them")},
       [](const Settings& t) { return column_letters(t.rep.cols[kStatusCodeReport]); },
       "R"},
      // A chart by the sort method takes the sort, or requests for a sort that is no count.
      {"STATUS ON", {}, [](const Settings& t) { return std::to_string(t.rep.chart[g(kStatusCodeReport)]); }, "0"},
      {"SEARCHQUERY ON\nSEARCHQUERYCOLS RS\nSEARCHQUERYSORTBY REQUESTS7\nSEARCHQUERYFLOOR 10s",
       {},
       [](const Settings& t) { return std::to_string(t.rep.chart[g(kSearchQueryReport)]); },
       "1"},
      {"SIZE ON\nSIZECOLS NRb",
       {warn('C', "In File Size Report, N not allowed in COLS: ignoring it")},
       [](const Settings& t) { return column_letters(t.rep.cols[kFileSizeReport]); },
       "Rb"},
      {"DOMAIN ON\nSUBDOMSORTBY REQUESTS",
       {warn('D', "In Domain Report, SORTBY (bytes) doesn't match SUBSORTBY (requests)")},
       [](const Settings& t) { return std::to_string(t.rep.sub_sortby[g(kDomainReport)]); },
       "0"},
      {"HOST ON\nHOSTSORTBY REQUESTS\nHOSTFLOOR 10b",
       {warn('D', "In Host Report, SORTBY (requests) doesn't match FLOOR (bytes)")},
       [](const Settings& t) { return floor_of(t.rep.floor[g(kHostReport)]); },
       "10/14"},
      {"HOST ON\nHOSTSORTBY REQUESTS\nHOSTCHART BYTES",
       {warn('D', "In Host Report, CHART (bytes) doesn't match SORTBY (requests)")},
       [](const Settings& t) { return std::to_string(t.rep.chart[g(kHostReport)]); },
       "14"},
      {"HOST ON\nHOSTCOLS NRb",
       {warn('D', "In Host Report, column N with SORTBY ALPHABETICAL")},
       [](const Settings& t) { return column_letters(t.rep.cols[kHostReport]); },
       "NRb"},
      {"HOST ON\nHOSTCOLS R\nHOSTSORTBY BYTES\nHOSTFLOOR 10b",
       {warn('D', "In Host Report, SORTBY (bytes) isn't included in COLS"),
        warn('D', "In Host Report, FLOOR (bytes) isn't included in COLS"),
        warn('D', "In Host Report, CHART (bytes) isn't included in COLS")},
       [](const Settings& t) { return std::to_string(t.rep.chart[g(kHostReport)]); },
       "14"},
      {"REFERRER ON\nREFCOLS R\nREFARGSSORTBY PAGES\nREFARGSFLOOR 10p",
       {warn('D', "In Referrer Report, SORTBY (requests) doesn't match ARGSSORTBY (pages)"),
        warn('D', "In Referrer Report, FLOOR (requests) doesn't match ARGSFLOOR (pages)"),
        warn('D', "In Referrer Report, ARGSSORTBY (pages) isn't included in COLS"),
        warn('D', "In Referrer Report, ARGSFLOOR (pages) isn't included in COLS")},
       [](const Settings& t) { return column_letters(t.rep.cols[kReferrerReport]); },
       "R"},
  };
  for (const RepairCase& c : cases) {
    // The framework runs SetUp once per test, so each row calls it again; otherwise the choices of
    // earlier rows would still be in force.
    SetUp();
    std::string expected;
    for (const std::string& w : c.warnings) expected += w;
    EXPECT_EQ(checked(c.lines), expected) << c.lines;
    // Read only after checked has run, since the row is about what check_settings leaves behind.
    EXPECT_EQ(c.value(*s), c.expected) << c.lines;
  }
}

TEST_F(Finalisation, BoundsWindowWidthsListsAndBack) {
  // Widths are held to 1 to 240: 0 is raised without a word, 241 is lowered with a warning. With
  // LaTeX output page_width comes from LATEXPAGEWIDTH, and the HTML width of 241 is neither
  // repaired nor mentioned. A reversed window falls back to 0 and 4294967295, the two ends of an
  // unsigned 32-bit code. The %v in two logfile prefixes gives a single warning, and the second
  // logfile shows that the whole list is treated.
  const RepairCase cases[] = {
      {"HTMLPAGEWIDTH 0", {}, [](const Settings& t) { return std::to_string(t.rep.page_width); }, "1"},
      {"HTMLPAGEWIDTH 241",
       {warn('C', "HTMLPAGEWIDTH 241 too large: using maximum allowed value of 240")},
       [](const Settings& t) { return std::to_string(t.rep.page_width); },
       "240"},
      {"OUTPUT LATEX\nHTMLPAGEWIDTH 241\nLATEXPAGEWIDTH 300",
       {warn('C', "LATEXPAGEWIDTH 300 too large: using maximum allowed value of 240")},
       [](const Settings& t) { return std::to_string(t.rep.page_width) + " " + std::to_string(t.rep.html_page_width); },
       "240 241"},
      {"FROM 250101\nTO 240101",
       {warn('C', "FROM time is later than TO time: would exclude everything so ignoring them")},
       [](const Settings& t) { return std::to_string(t.window.from) + " " + std::to_string(t.window.to); },
       "0 4294967295"},
      {"ARGSINCLUDE pages,*.cgi\nARGSEXCLUDE pages",
       {warn('C', "ARGSINCLUDE/EXCLUDE can't include 'pages'")},
       [](const Settings& t) { return patterns_of(t.args_include); },
       "*.cgi"},
      {"REFARGSEXCLUDE pages",
       {warn('C', "REFARGSINCLUDE/EXCLUDE can't include 'pages'")},
       [](const Settings& t) { return patterns_of(t.refargs_include); },
       ""},
      {"MONTHLY ON\nYEARLY ON\nMONTHBACK ON",
       {warn('D', "Time reports have not all got same value of BACK")},
       [](const Settings& t) { return std::to_string(t.rep.back[kYearly]); },
       "0"},
      // The summaries have no BACK of their own to agree on.
      {"MONTHLY ON\nDAILYSUM ON\nMONTHBACK ON",
       {},
       [](const Settings& t) { return std::to_string(t.rep.back[kMonthly]); },
       "1"},
      {"MARKCHAR none\nDECPOINT none",
       {warn('C', "MARKCHAR none not allowed. Using + instead."),
        warn('C', "DECPOINT none not allowed. Getting it from language file instead.")},
       [](const Settings& t) {
         // 255 is what check_settings leaves for a refused decimal point. The character itself
         // comes from the language file, which is read only in prepare_run.
         return std::string(1, static_cast<char>(t.rep.markchar)) + std::to_string(t.rep.decpoint);
       },
       "+255"},
      {"OUTPUT COMPUTER\nSEPCHAR x",
       {},
       [](const Settings& t) {
         // For computer output the separator asked for is dropped without a warning, the decimal
         // point is fixed as a full stop and raw byte counts are switched on.
         return std::to_string(t.rep.sepchar) + " " + std::string(1, static_cast<char>(t.rep.decpoint)) + " " +
                std::to_string(t.rep.rawbytes);
       },
       "0 . 1"},
      {"VHOSTLOWMEM 3\nLOGFILE a.log %v/\nLOGFILE b.log %v/",
       {warn('C', "Ignoring %v in logfile prefixes because of VHOSTLOWMEM 3")},
       [](const Settings& t) { return std::to_string(t.logfiles->next->vhost_pos); },
       "-1"},
  };
  for (const RepairCase& c : cases) {
    SetUp();
    std::string expected;
    for (const std::string& w : c.warnings) expected += w;
    EXPECT_EQ(checked(c.lines), expected) << c.lines;
    EXPECT_EQ(c.value(*s), c.expected) << c.lines;
  }
}

TEST_F(Finalisation, StatusClassesComeFromTheStatusCommands) {
  // Codes under 100 are excluded by default, and 304 counts as a success unless 304ISSUCCESS is
  // off. A first STATUSINCLUDE shuts out all codes it does not name, so 304 and 404 go, while a
  // first STATUSEXCLUDE removes just its own code and leaves 403 a failure.
  struct Case {
    const char* lines;
    std::vector<std::pair<int, StatusClass>> classes;
  } cases[] = {
      {"",
       {{50, kExcludedClass},
        {100, kInfoClass},
        {199, kInfoClass},
        {200, kSuccessClass},
        {299, kSuccessClass},
        {304, kSuccessClass},
        {302, kRedirectionClass},
        {399, kRedirectionClass},
        {400, kFailureClass},
        {599, kFailureClass}}},
      {"304ISSUCCESS OFF", {{304, kRedirectionClass}, {200, kSuccessClass}}},
      {"STATUSINCLUDE 200-299",
       {{200, kSuccessClass},
        {299, kSuccessClass},
        {304, kExcludedClass},
        {404, kExcludedClass},
        {100, kExcludedClass}}},
      {"STATUSEXCLUDE 404", {{404, kExcludedClass}, {403, kFailureClass}, {200, kSuccessClass}}},
  };
  for (const Case& c : cases) {
    SetUp();
    finalised(c.lines);
    for (auto [code, status_class] : c.classes)
      EXPECT_EQ(s->status_class[code], status_class) << c.lines << " " << code;
  }
}

TEST_F(Finalisation, CaseFoldingFollowsTheItemAndCase) {
  // File patterns are folded to lower case only under CASE INSENSITIVE. Host patterns are folded
  // even under CASE SENSITIVE, in aliases and in excludes, since host names do not depend on case.
  struct Case {
    const char* lines;
    std::function<const char*(const Settings&)> pattern;
    const char* expected;
  } cases[] = {
      {"CASE INSENSITIVE\nFILEALIAS /ABC/* /X", [](const Settings& t) { return t.item_alias[kFileItem]->from; },
       "/abc/*"},
      {"CASE SENSITIVE\nFILEALIAS /ABC/* /X", [](const Settings& t) { return t.item_alias[kFileItem]->from; },
       "/ABC/*"},
      {"CASE SENSITIVE\nHOSTALIAS WWW.EXAMPLE.COM X", [](const Settings& t) { return t.item_alias[kHostItem]->from; },
       "www.example.com"},
      {"CASE SENSITIVE\nHOSTEXCLUDE *.EXAMPLE.COM",
       [](const Settings& t) { return t.item_include[kHostItem]->pattern; }, "*.example.com"},
      {"CASE SENSITIVE\nFILEEXCLUDE /A*", [](const Settings& t) { return t.item_include[kFileItem]->pattern; }, "/A*"},
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(checked(c.lines), "");
    EXPECT_STREQ(c.pattern(*s), c.expected) << c.lines;
  }
  SetUp();
  // Both sides of a host alias are folded, so B.COM comes out as b.com. The name looked up must
  // already be in lower case to meet the folded pattern.
  checked("HOSTALIAS A.COM B.COM");
  char name[kAliasLengthLimit + 2] = "a.com";
  ASSERT_TRUE(alias_apply(name, s->item_alias[kHostItem], match));
  EXPECT_STREQ(name, "b.com");
}

// The rewrite needs both items of each pair it links, whatever the items
// of the two reports themselves.
TEST_F(Finalisation, TheRewriteNeedsTheOtherItemOfEachPair) {
  // Each digit is one item kind, in the order given beside the field. The Failure Report by itself
  // works on files, yet the referrer is needed too: "010100". Leaving the general summary lines on
  // adds the host and gives "010101".
  struct Case {
    const char* lines;
    const char* needed;  // virtual host, file, user, referrer, browser, host
  } cases[] = {
      {"FAILURE ON\nGENSUMLINES OFF", "010100"},
      {"SEARCHQUERY ON\nGENSUMLINES OFF", "010100"},
      {"FAILURE ON", "010101"},
      {"SEARCHQUERY ON\nFAILURE ON\nGENSUMLINES OFF", "010100"},
  };
  for (const Case& c : cases) {
    SetUp();
    checked(c.lines);
    std::string needed;
    for (int kind = 0; kind < kItemKinds; ++kind) needed += s->needed_items[kind] ? '1' : '0';
    EXPECT_EQ(needed, c.needed) << c.lines;
  }
}

TEST_F(Finalisation, AFailureOnlyRunKeepsTheReferrerInItsFormat) {
  configure("FAILURE ON\nSEARCHQUERY OFF");
  // Built from the end backwards, because each item points at the next one. The empty item closes
  // the list, and the result reads file, referrer, end.
  FormatItem end{};
  FormatItem referrer{&kItemDescriptors[kRowReferrer], 0, &end};
  FormatItem file{&kItemDescriptors[kRowFile], 0, &referrer};
  LogFormat format{};
  format.items = &file;
  format.presence[kFileItem] = 2;
  format.presence[kReferrerItem] = 2;
  LogfileEntry entry;
  entry.name = const_cast<char*>("access.log");
  entry.formats = &format;
  s->logfiles = &entry;
  CapturedErrors errors;
  check_settings(*s);
  // With the Search Query Report off, the referrer could look unused. The format must still be the
  // same object and its second item still the referrer, or the pairs the Failure Report needs
  // would be lost.
  ASSERT_EQ(entry.formats, &format);
  EXPECT_EQ(format.presence[kReferrerItem], 2);
  EXPECT_EQ(descriptor_row(referrer), kRowReferrer);
  // The entry and its format are locals of this test, so they are unhooked before the settings can
  // be left pointing at them.
  s->logfiles = nullptr;
}

TEST_F(Finalisation, CountersAreLaidOutForTheReportsThatAreOn) {
  // The bytes of file_failures go in pairs closed by 255. The first of a pair stays below
  // file_count, as 2 does with 3 counters, and the second tells what is counted: 0 for requests, 1
  // for the seven-day requests that the S column adds. A cache file needs counters even for items
  // without a report, so user_count rises from 0 to 10.
  struct Case {
    const char* lines;
    uint32_t file_count, host_count, user_count;
    std::vector<uint8_t> file_failures;
  } cases[] = {
      {"FAILURE ON", 3, 2, 0, {2, 0, 255}},
      {"FAILURE ON\nFAILCOLS Rd", 4, 2, 0, {2, 0, 3, 4, 255}},
      {"FAILURE ON\nREPORTSPAN ON", 5, 2, 0, {2, 0, 3, 4, 4, 5, 255}},
      {"FAILURE ON\nFAILCOLS RS", 4, 2, 0, {2, 0, 3, 1, 255}},
      {"FAILURE ON\nCACHEOUTFILE cache.txt", 11, 11, 10, {4, 0, 7, 4, 10, 5, 255}},
  };
  for (const Case& c : cases) {
    SetUp();
    finalised(c.lines);
    EXPECT_EQ(s->counter_count[kFileItem], c.file_count) << c.lines;
    EXPECT_EQ(s->counter_count[kHostItem], c.host_count) << c.lines;
    EXPECT_EQ(s->counter_count[kUserItem], c.user_count) << c.lines;
    std::vector<uint8_t> failures;
    // Copies up to and including the closing 255. The test for an empty vector must come first,
    // since back() on an empty one is undefined.
    for (const uint8_t* b = s->code_strings[kFileItem][1]; failures.empty() || failures.back() != 255; ++b)
      failures.push_back(*b);
    EXPECT_EQ(failures, c.file_failures) << c.lines;
  }
}

TEST_F(Finalisation, LanguageGivesSeparatorsAndBuiltInAliases) {
  EXPECT_EQ(finalised("FAILURE ON"), "");
  EXPECT_EQ(s->rep.sepchar, ',');
  EXPECT_EQ(s->rep.decpoint, '.');
  EXPECT_EQ(s->rep.repsepchar, 0);
  EXPECT_STREQ(s->lang.strings[0], "ISO-8859-1");
  // In ISO-8859-1 the bytes 128 to 159 are control characters, so searching starts at 160 and
  // those bytes are marked unprintable along with 127 and the low controls. Tab is left unmarked.
  EXPECT_EQ(s->searchchar_floor, 160);
  for (int c : {1, 31, 127, 128, 159}) EXPECT_EQ(s->unprintable[c], 1) << c;
  for (int c : {0, 9, 32, 126, 160, 255}) EXPECT_EQ(s->unprintable[c], 0) << c;
  EXPECT_EQ(s->dirsuffix_len, std::strlen("index.html"));
  // The reports keep short internal names such as "./" or "unkos", and the text shown for them is
  // put in by built-in aliases. The last row has its name from the domains file, so it also shows
  // that prepare_run has read that file.
  struct Case {
    ReportId report;
    const char* name;
    const char* shown;
  } cases[] = {
      {kDirectoryReport, "/", "[root directory]"},      {kFileTypeReport, "./", "[directories]"},
      {kDomainReport, "\x0c", "[numerical addresses]"}, {kOperatingSystemReport, "unkos", "Other OS"},
      {kDomainReport, "uk", ".uk (United Kingdom)"},
  };
  for (const Case& c : cases) {
    char name[kAliasLengthLimit + 2];
    std::strcpy(name, c.name);
    ASSERT_TRUE(alias_apply(name, s->report_alias[generic_index(c.report)], match)) << c.name;
    EXPECT_STREQ(name, c.shown);
  }
}

TEST_F(Finalisation, ChartDirectoriesFollowTheReport) {
  // Without chart directories the charts go beside the report, and the links to them need no
  // prefix. CHARTDIR alone is ignored, as nothing tells where to write the files. A report on
  // stdout has no directory at all, so the charts are switched off with a warning; with FAILCHART
  // OFF there is nothing to place and nothing to say. In the last row %Y becomes 2024, the year of
  // its TO date.
  struct Case {
    const char* lines;
    std::vector<std::string> warnings;
    const char* chartdir;
    const char* localchartdir;
    int failure_chart;
  } cases[] = {
      {"FAILURE ON\nOUTFILE /srv/www/report.html", {}, "", "/srv/www/", 0},
      {"FAILURE ON\nOUTFILE /srv/www/report.html\nCHARTDIR charts/",
       {warn('C', "Ignoring CHARTDIR because LOCALCHARTDIR is unset")},
       "",
       "/srv/www/",
       0},
      {"FAILURE ON\nOUTFILE stdout",
       {warn('D', "Turning all pie charts off because OUTFILE is stdout and CHARTDIR is unset")},
       nullptr,
       nullptr,
       kChartOff},
      {"FAILURE ON\nFAILCHART OFF", {}, nullptr, nullptr, kChartOff},
      {"FAILURE ON\nCHARTDIR c%Y/\nLOCALCHARTDIR /l/\nTO 240305", {}, "c2024/", "/l/", 0},
  };
  for (const Case& c : cases) {
    SetUp();
    std::string expected;
    for (const std::string& w : c.warnings) expected += w;
    EXPECT_EQ(finalised(c.lines), expected) << c.lines;
    // EXPECT_STREQ tells a null from an empty string, and the difference matters here: "" is a
    // directory in use, null means that none was set.
    EXPECT_STREQ(s->rep.chartdir, c.chartdir) << c.lines;
    EXPECT_STREQ(s->rep.localchartdir, c.localchartdir) << c.lines;
    EXPECT_EQ(s->rep.chart[generic_index(kFailureReport)], c.failure_chart) << c.lines;
  }
}

TEST_F(Finalisation, AliasesRunInCommandOrder) {
  // Both patterns match /abc, so the result shows which alias was tried first. If the list came
  // out reversed, the name would become /second.
  finalised("FILEALIAS /a* /first\nFILEALIAS /ab* /second");
  char name[kAliasLengthLimit + 2] = "/abc";
  ASSERT_TRUE(alias_apply(name, s->item_alias[kFileItem], match));
  EXPECT_STREQ(name, "/first");
}

TEST_F(Finalisation, LowMemoryReportsAreListed) {
  finalised("DIRECTORY ON\nSEARCHQUERY ON\nFILELOWMEM 3\nREFLOWMEM 3");
  // Each list ends with kReportCount, and a reader has to stop there. The Directory Report is a
  // tree that goes with the low-memory files, the Search Query Report a derived one that goes with
  // the referrers.
  EXPECT_EQ(s->lowmem_tree_reports[0], kDirectoryReport);
  EXPECT_EQ(s->lowmem_tree_reports[1], kReportCount);
  EXPECT_EQ(s->lowmem_derived_reports[0], kSearchQueryReport);
  EXPECT_EQ(s->lowmem_derived_reports[1], kReportCount);
}

TEST_F(Finalisation, ListingOnlyReadsNoLanguageFile) {
  // The path does not exist, and with the Failure Report alone it would end the run, as the next
  // test shows. With SETTINGS ON the path must survive unchanged for the listing, and no language
  // string may be loaded.
  configure("SETTINGS ON\nFAILURE ON\nLANGFILE /nonexistent/uk.lng");
  CapturedErrors errors;
  plain_messages();
  check_settings(*s);
  prepare_run(*s);
  EXPECT_EQ(errors.text(), "");
  EXPECT_STREQ(s->rep.langfile, "/nonexistent/uk.lng");
  EXPECT_EQ(s->lang.strings[0], nullptr);
}

TEST_F(Finalisation, AMissingLanguageFileIsFatal) {
  configure("FAILURE ON\nLANGFILE /nonexistent/uk.lng");
  g_diag.line_length = 0;
  // The statement runs in a child process, so its exit does not end the tests and its changes to
  // the settings do not come back. The child's error output is matched against the message as one
  // unbroken line, so a line break inside it would make the match fail.
  EXPECT_EXIT(
      {
        check_settings(*s);
        prepare_run(*s);
      },
      testing::ExitedWithCode(1), "Can't read language file /nonexistent/uk.lng: exiting");
}

TEST_F(Finalisation, ImpossibleOutputChoicesAreFatal) {
  std::string utf8 = language_with_charset("UTF-8");
  // "stdout" and "-" name the same stream, so the second row clashes although its texts differ,
  // and the third clashes by equal file names. The last row's LANGFILE comes after the fixture's
  // own and replaces it.
  struct Case {
    std::string lines;
    const char* message;
  } cases[] = {
      {"OUTPUT NONE", "OUTPUT NONE and CACHEOUTFILE none selected: exiting"},
      {"OUTFILE stdout\nCACHEOUTFILE -", "OUTFILE and CACHEOUTFILE both set to stdout: exiting"},
      {"OUTFILE same.txt\nCACHEOUTFILE same.txt", "OUTFILE and CACHEOUTFILE are the same: exiting"},
      {"OUTPUT LATEX\nLANGFILE " + utf8, "OUTPUT LATEX only available with US-ASCII and ISO-8859-1 character sets"},
  };
  for (const Case& c : cases) {
    SetUp();
    configure(c.lines);
    g_diag.line_length = 0;
    EXPECT_EXIT(
        {
          check_settings(*s);
          prepare_run(*s);
        },
        testing::ExitedWithCode(1), c.message)
        << c.lines;
  }
}

TEST_F(Finalisation, AMultibyteCharacterSetLosesItsMark) {
  // The star in front of the name marks the set as multibyte and must not stay in lang.strings[0].
  // Bytes from 128 up can then be parts of longer characters, so the floor drops from 160 to 128
  // and byte 150 is no longer unprintable.
  finalised("FAILURE ON\nLANGFILE " + language_with_charset("*UTF-8"));
  EXPECT_STREQ(s->lang.strings[0], "UTF-8");
  EXPECT_EQ(s->rep.multibyte, 1);
  EXPECT_EQ(s->searchchar_floor, 128);
  EXPECT_EQ(s->unprintable[150], 0);
}

TEST_F(Finalisation, BareNamesGoBesideTheProgramAndStreamsStay) {
  // A bare name gets the directory of g_diag.program_name in front. A name that already has a
  // slash is left alone, and so are the names of the standard stream, which would otherwise turn
  // into ordinary files.
  struct Case {
    const char* outfile;
    const char* placed;
  } cases[] = {
      {"report.html", "/opt/site/report.html"},
      {"out/report.html", "out/report.html"},
      {"-", "-"},
      {"STDOUT", "STDOUT"},
  };
  for (const Case& c : cases) {
    SetUp();
    configure("FAILURE ON\nCACHEOUTFILE cache.txt\nHEADERFILE none");
    // Sending the report to a stream makes prepare_run warn about the pie charts. The warning is
    // caught here to keep it out of the test output and is not compared.
    CapturedErrors charts_off_for_streams;
    g_diag.program_name = "/opt/site/vantrel";
    // Done after configure, which has already set report.html from the fixture's lines and would
    // overwrite it.
    set_owned_string(&s->rep.outfile, c.outfile);
    prepare_run(*s);
    EXPECT_STREQ(s->rep.outfile, c.placed);
    EXPECT_STREQ(s->rep.cacheoutfile, "/opt/site/cache.txt");
    EXPECT_STREQ(s->rep.headerfile, "none");
  }
}

TEST_F(Finalisation, BaseurlNoneMeansNoBase) {
  finalised("BASEURL none");
  // The word none must become a null pointer and not be kept as a base address with that text.
  EXPECT_EQ(s->baseurl, nullptr);
  SetUp();
  finalised("BASEURL http://www.example.com");
  EXPECT_STREQ(s->baseurl, "http://www.example.com");
}

// Feeds single lines to the dispatcher without a configuration file. plain.log comes before any
// LOGFORMAT and so takes the default formats, while combined.log keeps those in force when it was
// named.
TEST(Finalise, LogfilesLeftOnDefaultTakeTheDefaultFormats) {
  Settings& s = fresh_settings();
  CapturedErrors errors;
  g_run.settings_requested = 1;
  g_run.lists_reset_pending = true;
  const char* lines[] = {"DEFAULTLOGFORMAT COMMON", "LOGFILE plain.log", "LOGFORMAT COMBINED", "LOGFILE combined.log"};
  for (const char* line : lines) {
    // config_line_split wants a buffer it can write to, so each literal is copied first. The copy
    // has to live until config_dispatch has used the parts.
    std::string copy = line;
    char *keyword, *arg1, *arg2;
    int count = config_line_split(copy.data(), &keyword, &arg1, &arg2);
    ASSERT_TRUE(config_dispatch(s, keyword, arg1, arg2, count)) << line;
  }
  check_settings(s);
  ASSERT_NE(s.logfiles, nullptr);
  ASSERT_NE(s.logfiles->next, nullptr);
  // Pointers are compared, not contents: the first logfile must use the very list held in
  // g_run.default_formats.
  EXPECT_EQ(s.logfiles->formats, g_run.default_formats);
  EXPECT_NE(s.logfiles->next->formats, g_run.default_formats);
}


TEST(Finalise, TreesAreGraftedAndSuborgAndDerivedListsSettled) {
  Settings& s = fresh_settings();
  CapturedErrors errors;  // the pie-chart warning of the defaults
  for (auto [keyword, arg1, arg2] : {std::tuple{"SUBDIR", "/a/", ""}, std::tuple{"SUBDIR", "*/*", ""},
                                     std::tuple{"DOMLEVEL", "uk", "3"}, std::tuple{"SUBORG", "*.ac.uk", ""},
                                     std::tuple{"SEARCHENGINE", "*search*", "q"}}) {
    // The dispatcher takes writable strings, hence the copies. A missing second argument is passed
    // as null with a count of 1, as SUBDIR and SUBORG show.
    std::string k = keyword, a = arg1, b = arg2;
    config_dispatch(s, k.data(), a.data(), b.empty() ? nullptr : b.data(), b.empty() ? 1 : 2);
  }
  check_settings(s);
  prepare_run(s);
  EXPECT_EQ(tree_paths(s.rep.trees[generic_index(kDirectoryReport)]->table),
            (std::vector<std::string>{"/a", "/a|{*}", "{*}", "{*}|{*}"}));
  // The organisation part of *.ac.uk is the whole pattern.
  EXPECT_EQ(tree_paths(s.rep.trees[generic_index(kOrganisationReport)]->table),
            (std::vector<std::string>{"{*.ac.uk}", "{*}"}));
  // Each derived report holds a pointer to the head of a list in the settings. Giving one of these
  // lists a new head after prepare_run would leave the report on the old one.
  EXPECT_EQ(s.rep.derived[kDerivedSearchQueries]->user, s.searchengine);
  EXPECT_EQ(s.rep.derived[kDerivedIntSearchQueries]->user, s.intsearchengine);
  EXPECT_EQ(s.rep.derived[kDerivedOperatingSystems]->user, s.robot_include);
}

}  // namespace
