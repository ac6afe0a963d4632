/*
 * Checks, text for text, the listing that settings_report writes for a Settings object. Most tests
 * push configuration lines through the splitter and the dispatcher into the object behind `s`,
 * then print it to a temporary file and compare a block of lines or search the whole text. Some
 * values are written straight into `s`, g_run or g_diag instead. Each request for a block prints
 * the listing again, so it shows the settings as they stand at that moment. Expected strings hold
 * exact wording, spacing and order, so a change of wording in the report has to be made here too.
 */
#include "config/settings_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "config/config_line.h"
#include "config/config_reader.h"
#include "config/finalise.h"
#include "records/run_values.h"
#include "test_support.h"

namespace {

// Each test starts from the compile-time defaults, applies configuration
// lines, and reads back the listing.
class SettingsReportTest : public ::testing::Test {
 protected:
  // `s` only points at the object that fresh_settings hands out; the fixture never frees it.
  // LetterSetsShowOnlyTheirClassLetters calls fresh_settings again between its rows and points `s`
  // at the result.
  void SetUp() override { s = &fresh_settings(); }

  // Runs one configuration line through the split and dispatch steps. An ASSERT that fails in here
  // returns from this helper only, so the test body carries on with the line not applied.
  void apply(const std::string& line) {
    // config_line_split takes a writable buffer and the line is const, so it works on a copy. The
    // copy has to outlive the dispatch call below, which uses the pointers the split filled in.
    std::string copy = line;
    char* keyword;
    char* arg1;
    char* arg2;
    int count = config_line_split(copy.data(), &keyword, &arg1, &arg2);
    // A negative count means the line could not be split, and the pointers must not be dispatched
    // then. Streaming the line into the message tells which one of a long list failed.
    ASSERT_GE(count, 0) << line;
    ASSERT_TRUE(config_dispatch(*s, keyword, arg1, arg2, count)) << line;
  }

  void apply_all(const std::vector<std::string>& lines) {
    // Order matters to many expectations, because lists are shown in relation to the order of the
    // commands. A line that fails does not stop the ones after it.
    for (const std::string& line : lines) apply(line);
  }

  std::string listing() {
    std::FILE* out = std::tmpfile();
    settings_report(*s, out);
    std::fflush(out);
    // After writing, the file position equals the number of bytes written, so it gives the buffer
    // size. It must be read before the rewind, which sets the position back to zero.
    std::string text(static_cast<std::size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    // Shrinks the string to what was really read, so a short read does not leave zero bytes at the
    // end.
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    return text;
  }

  // The line that begins with `head` and the indented lines after it
  // (deeper than `head` itself), or "" when no line begins with `head`.
  std::string block(const std::string& head) {
    std::string text = listing();
    std::size_t start = 0;
    // The head must stand at the start of a line: either at the very start of the text or right
    // after a newline. It may be just the beginning of a line, as with "Analysing".
    if (text.compare(0, head.size(), head) != 0) {
      start = text.find('\n' + head);
      if (start == std::string::npos) return "";
      // The match began at the newline before the head, so step over it.
      ++start;
    }
    // The head's own indent sets the limit. "  Monthly Report [ON]" has 2, so lines indented by 4
    // or 6 belong to it and the next report at 2 ends the block. A heading at 0 takes in all
    // indented lines that follow.
    std::size_t indent = head.find_first_not_of(' ');
    // `end` is kept at the start of the next line. The loop moves it on while that line is
    // indented deeper than the head; a blank line has indent 0 and so also ends the block.
    std::size_t end = text.find('\n', start) + 1;
    while (end < text.size() && text.find_first_not_of(' ', end) - end > indent) end = text.find('\n', end) + 1;
    return text.substr(start, end - start);
  }

  // The detail lines of a report that is on.
  std::string details(const std::string& report) { return block("  " + report + " [ON]\n"); }

  CapturedErrors errors;
  Settings* s = nullptr;
};

// Letters that do not belong to a class are left out of the listing: "CDXY" shows as CD, and "XYZ"
// leaves nothing and shows as none. A full set shows as "all" rather than letter by letter.
TEST_F(SettingsReportTest, LetterSetsShowOnlyTheirClassLetters) {
  struct Case {
    const char* warnings;
    const char* debug;
    const char* expected;
  } cases[] = {
      {"CDXY", "OFF", "Warning types on: CD\nDebugging types on: none\n"},
      {"ALL", "+FSQ", "Warning types on: all\nDebugging types on: FS\n"},
      {"XYZ", "ALL", "Warning types on: none\nDebugging types on: all\n"},
      {"RLM", "VUSFDC", "Warning types on: RLM\nDebugging types on: VUSFDC\n"},
  };
  for (const Case& c : cases) {
    // Starts every row from the defaults, so the letters of one row cannot show up in the next.
    s = &fresh_settings();
    apply(std::string("WARNINGS ") + c.warnings);
    apply(std::string("DEBUG ") + c.debug);
    std::string text = listing();
    // The leading newline ties the match to the start of a line, and the two expected lines must
    // follow each other directly.
    EXPECT_NE(text.find(std::string("\n") + c.expected), std::string::npos) << c.warnings << "\n" << text;
  }
  // Written to the field directly to include letters that are not summary lines: of "ABCZ" only B
  // and C are listed. The whole alphabet then counts as "all".
  set_owned_string(&s->rep.gensumlines, "ABCZ");
  EXPECT_EQ(details("General Summary"), "  General Summary [ON]\n    General Summary lines on: BC\n");
  set_owned_string(&s->rep.gensumlines, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(details("General Summary"), "  General Summary [ON]\n    General Summary lines on: all\n");
}

// Codes from 100 to 599 that are not excluded are shown as runs. With 100-199, 201-299 and 400-599
// excluded, 200 stands alone and is printed without a dash, followed by 300-399. With nothing
// excluded there is no heading at all; with everything excluded it says none.
TEST_F(SettingsReportTest, StatusCodesListTheRunsNotExcluded) {
  struct Case {
    // Pairs of first and last code, both ends included.
    std::vector<std::pair<int, int>> excluded;
    const char* expected;
  } cases[] = {
      {{}, ""},
      {{{404, 404}}, "Including only the following status codes:\n  100-403,405-599\n"},
      {{{100, 199}, {201, 299}, {400, 599}}, "Including only the following status codes:\n  200,300-399\n"},
      {{{100, 100}, {599, 599}}, "Including only the following status codes:\n  101-598\n"},
      {{{101, 598}}, "Including only the following status codes:\n  100,599\n"},
      {{{100, 599}}, "Including only the following status codes:\n  none\n"},
  };
  for (const Case& c : cases) {
    // Resets the whole range, so exclusions from the row before are gone. The class changes at 300
    // on purpose: 100-403 must still come out as one run, as only kExcludedClass may break a run.
    for (int code = 100; code < 600; ++code) s->status_class[code] = code < 300 ? kSuccessClass : kFailureClass;
    for (auto [first, last] : c.excluded) {
      for (int code = first; code <= last; ++code) s->status_class[code] = kExcludedClass;
    }
    EXPECT_EQ(block("Including only the following status codes:"), c.expected);
  }
}

TEST_F(SettingsReportTest, FinalisedSettingsAreListedInCommandOrder) {
  g_run.settings_requested = 1;
  apply_all({"STATUSEXCLUDE 404", "FILEALIAS /first/* /1/$1", "FILEALIAS /second/* /2/$1"});
  check_settings(*s);
  prepare_run(*s);
  EXPECT_EQ(block("Including only the following status codes:"),
            "Including only the following status codes:\n  100-403,405-599\n");
  EXPECT_EQ(block("Aliasing files as follows:"),
            "Aliasing files as follows:\n  /first/* -> /1/$1\n  /second/* -> /2/$1\n");
}

// The first entry of a list decides its opening line. A list that starts with an include says "All
// excluded, then", and one that starts with an exclude says "All included, then".
TEST_F(SettingsReportTest, IncludeListsAreShownInCommandOrder) {
  apply_all({"FILEINCLUDE /a/*", "FILEINCLUDE /b/*,/c/*", "FILEEXCLUDE *.gif"});
  EXPECT_EQ(block("Including (+) and excluding (-) the following files:"),
            "Including (+) and excluding (-) the following files:\n"
            "  All excluded, then\n"
            "  + /a/*\n"
            "  + /b/*\n"
            "  + /c/*\n"
            "  - *.gif\n");
  // Regular expression prefixes are listed in capitals however they were typed, and an empty
  // pattern is shown as [blanks] so that it can be seen.
  apply_all({"HOSTEXCLUDE regexpi:^10\\.", "HOSTINCLUDE REGEXP:x$", "HOSTINCLUDE \"\""});
  EXPECT_EQ(block("Including (+) and excluding (-) the following hosts:"),
            "Including (+) and excluding (-) the following hosts:\n"
            "  All included, then\n"
            "  - REGEXPI:^10\\.\n"
            "  + REGEXP:x$\n"
            "  + [blanks]\n");
  // A list that no command has touched prints no heading.
  EXPECT_EQ(block("Including (+) and excluding (-) the following users:"), "");
}

TEST_F(SettingsReportTest, ListsOfTheRunHaveTheirOwnNames) {
  apply_all({"PAGEEXCLUDE *.txt", "ARGSINCLUDE id", "REFARGSEXCLUDE q", "ROBOTINCLUDE *bot*"});
  EXPECT_EQ(block("Including (+) and excluding (-) the following as pages:"),
            "Including (+) and excluding (-) the following as pages:\n"
            "  All excluded, then\n"
            "  + */\n"
            "  + REGEXPI:\\.html?$\n"
            "  - *.txt\n");
  EXPECT_EQ(block("Including (+) and excluding (-) the following search arguments:"),
            "Including (+) and excluding (-) the following search arguments:\n  All excluded, then\n  + id\n");
  EXPECT_EQ(block("Including (+) and excluding (-) the following referrer search arguments:"),
            "Including (+) and excluding (-) the following referrer search arguments:\n"
            "  All included, then\n  - q\n");
  EXPECT_EQ(block("Including (+) and excluding (-) the following as robots:"),
            "Including (+) and excluding (-) the following as robots:\n  All excluded, then\n  + *bot*\n");
  // Turning this report off hides the robot list, though its entries were not changed.
  apply("OSREP OFF");
  EXPECT_EQ(block("Including (+) and excluding (-) the following as robots:"), "");
}

TEST_F(SettingsReportTest, AliasesShowTheirCapturesByNumber) {
  // A star on the right is listed as the numbered capture it stands for, so "*.gz" becomes
  // "$1.gz". Captures may be used out of order, as in "/$2/$1.html". A doubled dollar is a plain
  // one, so "/$$5" is listed as "/$5".
  apply_all({"FILEALIAS /old/* /new/$1", "FILEALIAS /a*/b* /$2/$1.html", "FILEALIAS /x/* *.gz",
             "FILEALIAS /cost /$$5", "FILEALIAS REGEXPI:^/(a)(b)$ /$2$1", "FILEALIAS regexp:^/(.*)\\.htm$ /$1.html"});
  EXPECT_EQ(block("Aliasing files as follows:"),
            // Newest first until finalisation reverses the list.
            "Aliasing files as follows:\n"
            "  REGEXP:^/(.*)\\.htm$ -> /$1.html\n"
            "  REGEXPI:^/(a)(b)$ -> /$2$1\n"
            "  /cost -> /$5\n"
            "  /x/* -> $1.gz\n"
            "  /a*/b* -> /$2/$1.html\n"
            "  /old/* -> /new/$1\n");
  EXPECT_EQ(block("Aliasing hosts as follows:"), "");
}

// The last letter picks the measure: r requests, p pages, b bytes, with s, q and c as their 7-day
// forms, and d and e for last and first date. A leading minus means the top N items, "%" a share
// of the total and ":" a share of the maximum.
TEST_F(SettingsReportTest, FloorLinesSayWhatTheFloorKeeps) {
  struct Case {
    // Singular and plural follow the number: "1p" gives "1 request for a page" and "2p" gives "2
    // requests for pages". Zero keeps everything and is shown as "[all items]". A k or M before
    // the letter stays as a unit, so "10kB" reads "10 kbytes".
    const char* floor;
    // The large values probe the 64-bit limit. 10000000000000000000 still fits and is printed in
    // full, while 18446744073709551616 is one above the largest unsigned 64-bit number and is
    // listed as 18446744073709551615.
    const char* expected;
  } cases[] = {
      {"-30r", "Top 30 items by number of requests"},
      {"-1s", "Top 1 item by number of requests in the last 7 days"},
      {"-5d", "Top 5 items by date of last request"},
      {"-2e", "Top 2 items by date of first request"},
      {"-3q", "Top 3 items by number of requests for pages in the last 7 days"},
      {"-4c", "Top 4 items by number of bytes in the last 7 days"},
      {"1p", "1 request for a page"},
      {"2p", "2 requests for pages"},
      {"1r", "1 request"},
      {"20r", "20 requests"},
      {"1s", "1 request in the last 7 days"},
      {"7q", "7 requests for pages in the last 7 days"},
      {"1b", "1 byte"},
      {"3c", "3 bytes in the last 7 days"},
      {"0r", "[all items]"},
      {"0.5%b", "0.5% of the bytes"},
      {"0.01%r", "0.01% of the requests"},
      {"12.25%s", "12.25% of the requests in the last 7 days"},
      {"3%p", "3% of the requests for pages"},
      {"1%q", "1% of the requests for pages in the last 7 days"},
      {"4%c", "4% of the bytes in the last 7 days"},
      {"1:p", "1% of the maximum number of requests for pages"},
      {"2:r", "2% of the maximum number of requests"},
      {"2.5:c", "2.5% of the maximum number of bytes in the last 7 days"},
      {"10kB", "10 kbytes"},
      {"1.5MC", "1.5 Mbytes in the last 7 days"},
      // Floors beyond any count list as the largest one.
      {"10000000000000000000r", "10000000000000000000 requests"},
      {"18446744073709551616r", "18446744073709551615 requests"},
      {"99999999999999999999999r", "18446744073709551615 requests"},
      {"1e30r", "18446744073709551615 requests"},
      {"-99999999999999999999r", "Top 18446744073709551615 items by number of requests"},
  };
  // Needed because details() looks for the "[ON]" heading, and floors are listed only beneath it.
  apply("REQUEST ON");
  for (const Case& c : cases) {
    apply(std::string("REQFLOOR ") + c.floor);
    std::string lines = details("Request Report");
    // The newline at the end makes the match cover the rest of the line. Without it "1 request"
    // would also be found inside "1 request in the last 7 days".
    EXPECT_NE(lines.find(std::string("    Floor is: ") + c.expected + "\n"), std::string::npos)
        << c.floor << "\n" << lines;
  }
}

TEST_F(SettingsReportTest, DateFloorsShowTheirDate) {
  apply("REQUEST ON");
  // 3 February 1970, 09:05.
  s->rep.floor[generic_index(kRequestReport)] = FloorSpec{34.0 * 1440 + 9 * 60 + 5, 0, kSortLastDate};
  // Dates count in minutes, 1440 to a day, with day 1 as 1 January 1970. Day 34 is 31 days of
  // January plus 3, so 3 February, and 23 * 60 puts it at 23:00. The sort order in the last field
  // makes the value a date and selects "first request" here.
  s->rep.sub_floor[generic_index(kRequestReport)] = FloorSpec{34.0 * 1440 + 23 * 60, 0, kSortFirstDate};
  std::string lines = details("Request Report");
  // Two spaces after "since" are right: the day is padded with a space to two places. The year has
  // two digits here, unlike in the date window.
  EXPECT_NE(lines.find("    Floor is: items with requests since  3/Feb/70 at 09:05\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("    Floor for sub-items is: items with first request since  3/Feb/70 at 23:00\n"),
            std::string::npos)
      << lines;
}

// Time reports show rows, graph and direction; the others show a pie chart and, where they have
// them, sorting and a floor. The size report has neither of those two, the host report has no
// sub-items and the directory report has both levels.
TEST_F(SettingsReportTest, ReportDetailsFollowTheirKind) {
  apply_all({"ALL OFF", "MONTHLY ON", "MONTHROWS 12", "MONTHGRAPH b", "MONTHBACK ON", "HOURLYREP ON",
             "HOURREPGRAPH r", "DAILYREP ON", "DAYREPCOLS \"\"", "DAYREPGRAPH P"});
  EXPECT_EQ(details("Monthly Report"),
            "  Monthly Report [ON]\n"
            "    Columns: #requests #pages\n"
            "    Maximum number of rows: 12\n"
            "    Graphing by bytes\n"
            "    Displaying latest dates at top\n");
  EXPECT_EQ(details("Hourly Report"),
            "  Hourly Report [ON]\n"
            "    Columns: #requests #pages\n"
            "    Maximum number of rows: 72\n"
            "    Graphing by requests\n"
            "    Displaying earliest dates at top\n");
  EXPECT_EQ(details("Daily Report"),
            "  Daily Report [ON]\n"
            "    Columns: <none>\n"
            "    Maximum number of rows: 42\n"
            "    Graphing by requests for pages\n"
            "    Displaying earliest dates at top\n");
  // A report that is off takes one line with no details, so these three headings follow each other
  // directly.
  EXPECT_NE(listing().find("  Yearly Report [OFF]\n  Quarterly Report [OFF]\n  Monthly Report [ON]\n"),
            std::string::npos);

  apply_all({"SIZE ON", "SIZECHART OFF", "HOST ON", "HOSTCHART BYTES", "DIRECTORY ON", "DIRCHART REQUESTS7"});
  EXPECT_EQ(details("File Size Report"),
            "  File Size Report [ON]\n    Columns: #requests %bytes\n    No pie chart\n");
  EXPECT_EQ(details("Host Report"),
            "  Host Report [ON]\n"
            "    Columns: #requests %bytes\n"
            "    Sorting alphabetically\n"
            "    Floor is: Top 50 items by number of requests\n"
            "    Plotting pie chart by number of bytes\n");
  EXPECT_EQ(details("Directory Report"),
            "  Directory Report [ON]\n"
            "    Columns: #requests %bytes\n"
            "    Sorting by number of bytes\n"
            "    Floor is: 0.01% of the bytes\n"
            "    Sorting sub-items by number of bytes\n"
            "    Floor for sub-items is: 0.01% of the bytes\n"
            "    Plotting pie chart by number of requests in the last 7 days\n");
}

TEST_F(SettingsReportTest, ColumnsSortingAndChartWording) {
  apply_all({"ALL OFF", "REQUEST ON"});
  // Columns are indexed by the report itself, while floors go through generic_index.
  ColumnList& cols = s->rep.cols[kRequestReport];
  // Fills the list with every column code, from 1 to kMaxColumns, so that each column name is
  // printed once in code order.
  for (int i = 0; i < kMaxColumns; ++i) cols.codes[i] = static_cast<uint8_t>(i + 1);
  // The end mark goes after the last code, so the array needs one more place than kMaxColumns.
  cols.codes[kMaxColumns] = kColumnEnd;
  EXPECT_NE(details("Request Report")
                .find("    Columns: #requests #7-day-requests #pages #7-day-pages #bytes #7-day-bytes %requests"
                      " %7-day-requests %pages %7-day-pages %bytes %7-day-bytes last-date last-time first-date"
                      " first-time number\n"),
            std::string::npos);

  struct Case {
    const char* word;
    const char* sorting;
    // Null for the orders that are not tried as a chart measure: the dates, alphabetical and
    // random. For those rows REQCHART is not sent and no chart line is checked.
    const char* chart;
  } cases[] = {
      {"REQUESTS", "by number of requests", "Plotting pie chart by number of requests"},
      {"REQUESTS7", "by number of requests in the last 7 days",
       "Plotting pie chart by number of requests in the last 7 days"},
      {"PAGES", "by number of requests for pages", "Plotting pie chart by number of requests for pages"},
      {"PAGES7", "by number of requests for pages in the last 7 days",
       "Plotting pie chart by number of requests for pages in the last 7 days"},
      {"BYTES", "by number of bytes", "Plotting pie chart by number of bytes"},
      {"BYTES7", "by number of bytes in the last 7 days", "Plotting pie chart by number of bytes in the last 7 days"},
      {"LASTDATE", "by date of last request", nullptr},
      {"FIRSTDATE", "by date of first request", nullptr},
      {"ALPHABETICAL", "alphabetically", nullptr},
      {"RANDOM", "randomly", nullptr},
  };
  for (const Case& c : cases) {
    apply(std::string("REQSORTBY ") + c.word);
    // Sub-items have their own sort command, so both are set to the same word and each line is
    // checked separately.
    apply(std::string("REQARGSSORTBY ") + c.word);
    if (c.chart != nullptr) apply(std::string("REQCHART ") + c.word);
    std::string lines = details("Request Report");
    EXPECT_NE(lines.find(std::string("    Sorting ") + c.sorting + "\n"), std::string::npos) << c.word << lines;
    EXPECT_NE(lines.find(std::string("    Sorting sub-items ") + c.sorting + "\n"), std::string::npos)
        << c.word << lines;
    if (c.chart != nullptr) {
      EXPECT_NE(lines.find(std::string("    ") + c.chart + "\n"), std::string::npos) << c.word << lines;
    }
  }
  apply("REQCHART OFF");
  EXPECT_NE(details("Request Report").find("    No pie chart\n"), std::string::npos);
}

// Lists that belong to a report are indented by 4 with entries at 6, which keeps them inside the
// report's block. The opening line follows the same rule as for run-wide lists: the exclude comes
// first here, so "All included, then".
TEST_F(SettingsReportTest, ReportListsAreIndentedUnderTheirReport) {
  apply_all({"ALL OFF", "FAILURE ON", "FAILEXCLUDE *.ico", "FAILINCLUDE /a/*", "FAILALIAS /b/* /c/$1",
             "FAILLINKINCLUDE *", "FAILCHART REQUESTS"});
  EXPECT_EQ(details("Failure Report"),
            "  Failure Report [ON]\n"
            "    Columns: #requests\n"
            "    Sorting by number of requests\n"
            "    Floor is: Top 30 items by number of requests\n"
            "    Sorting sub-items by number of requests\n"
            "    Floor for sub-items is: 10 requests\n"
            "    Plotting pie chart by number of requests\n"
            "    Including (+) and excluding (-) the following in the report:\n"
            "      All included, then\n"
            "      - *.ico\n"
            "      + /a/*\n"
            "    Aliasing in the report as follows:\n"
            "      /b/* -> /c/$1\n"
            "    Including (+) and excluding (-) the following links in the report:\n"
            "      All excluded, then\n"
            "      + *\n");
}

TEST_F(SettingsReportTest, FilesThatCannotBeOpenedAreSaidSo) {
  std::string dir = scratch_dir();
  std::string present = write_file(dir + "/present.log", "x\n");
  std::string missing = dir + "/missing.log";
  g_run.lists_reset_pending = true;
  // An offset applies to the logfiles named after it, not to the one before. The first file
  // therefore shows none, the missing one shows +60 and "-" shows -30.
  apply_all({"LOGFILE " + present, "LOGTIMEOFFSET 60", "LOGFILE " + missing, "LOGTIMEOFFSET -30", "LOGFILE -",
             "CACHEFILE " + missing, "CACHEFILE " + dir});
  std::string text = listing();
  // A directory opens here but not as a file anywhere else.
  std::string cache = "Reading cache files:\n  " + missing + "\n    Warning: cannot open that file\n  " + dir +
                      "\n    Warning: cannot open that file\nReading logfiles:\n";
  // A directory draws the same warning as a missing file. The match runs on into the "Reading
  // logfiles:" heading, which proves that nothing else is listed between the two.
  EXPECT_NE(text.find(cache), std::string::npos) << text;
  // Without finalisation every entry is still on the detection format.
  const std::string format = "    Logfile format:\n      <Automatic detection>\\n\n";
  // The format ends in a printed backslash and n, followed by a real newline. The entry "-" gets
  // no warning, although no such file was made.
  EXPECT_EQ(block("Reading logfiles:"), "Reading logfiles:\n  " + present + "\n" + format + "  " + missing +
                                            "\n    Warning: cannot open that file\n" + format +
                                            "    Times in logfile offset by +60 minutes\n  -\n" + format +
                                            "    Times in logfile offset by -30 minutes\n");
}

TEST_F(SettingsReportTest, EmptyFileListsSayNone) {
  // The word none empties a file list, and the heading then stands over a single "none" line.
  apply_all({"LOGFILE none", "CACHEFILE none"});
  EXPECT_NE(listing().find("Configuration files read:\n  none\nWarning types on: all\n"), std::string::npos);
  EXPECT_EQ(block("Reading cache files:"), "Reading cache files:\n  none\n");
  EXPECT_EQ(block("Reading logfiles:"), "Reading logfiles:\n  none\n");
  std::string dir = scratch_dir();
  std::string config = write_file(dir + "/extra.cfg", "HOSTNAME x\n");
  // Must succeed before going on, since the code below follows the head of the list this read is
  // expected to fill.
  ASSERT_EQ(config_file_read(config.c_str(), *s), 0);
  auto* standard = static_cast<StringEntry*>(xalloc(sizeof(StringEntry)));
  *standard = StringEntry{xstrdup("-"), nullptr};
  // Appends by setting the next pointer of the head, which is correct because the list was empty
  // before and holds one entry now. The name "-" is shown here as "standard input", whereas the
  // logfile list prints it as it is.
  s->config_files_read->next = standard;
  EXPECT_EQ(block("Configuration files read:"), "Configuration files read:\n  " + config + "\n  standard input\n");
}

TEST_F(SettingsReportTest, PairListsAndOffsets) {
  // Comma lists are spread out, one line for each pair: "q,as_q" gives two search engine lines,
  // and "*.gz,*.Z" gives two lines with the same command.
  apply_all({"SEARCHENGINE *google.* q,as_q", "INTSEARCHENGINE /search.cgi words", "UNCOMPRESS *.gz,*.Z \"gzip -cd\"",
             "TIMEOFFSET -60", "PROGRESSFREQ 1"});
  std::string text = listing();
  EXPECT_NE(text.find("Uncompressing files as follows:\n  *.gz by gzip -cd\n  *.Z by gzip -cd\n"
                      "Analysing all dates\nLocal computer time offset by -60 minutes\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Search engines as follows:\n  *google.* arg=q\n  *google.* arg=as_q\n"), std::string::npos);
  // The internal engine has been set, but it is not listed until INTSEARCHWORD is turned on
  // further down.
  EXPECT_EQ(text.find("Internal search engines"), std::string::npos);
  EXPECT_NE(text.find("Reporting progress every line\n"), std::string::npos);
  apply_all({"SEARCHWORD OFF", "INTSEARCHWORD ON", "TIMEOFFSET 90", "PROGRESSFREQ 5000"});
  text = listing();
  // The search is case sensitive, so the capital S keeps this from matching the "Internal search
  // engines" heading, which is present by now.
  EXPECT_EQ(text.find("Search engines as follows:"), std::string::npos);
  EXPECT_NE(text.find("Internal search engines as follows:\n  /search.cgi arg=words\n"), std::string::npos);
  EXPECT_NE(text.find("Local computer time offset by +90 minutes\n"), std::string::npos);
  EXPECT_NE(text.find("Reporting progress every 5000 lines\n"), std::string::npos);
  // Zero removes both lines altogether instead of printing a zero.
  apply_all({"PROGRESSFREQ 0", "TIMEOFFSET 0"});
  text = listing();
  EXPECT_EQ(text.find("Reporting progress"), std::string::npos);
  EXPECT_EQ(text.find("Local computer time"), std::string::npos);
}

TEST_F(SettingsReportTest, DateWindowBounds) {
  struct Case {
    // Minutes with day 1 as 1 January 1970. For example 2 * 1440 + 8 * 60 + 5 = 3365 is 2 January
    // at 08:05. A bound left at its no-limit value drops its half of the sentence, and with both
    // open the line says "all dates".
    DateCode from;
    DateCode to;
    const char* expected;
  } cases[] = {
      {kNoLowerBound, kNoUpperBound, "Analysing all dates\n"},
      // 2 January 1970 08:05 and 1 March 2001 23:59.
      {2 * 1440 + 8 * 60 + 5, kNoUpperBound, "Analysing dates from 02/Jan/1970 at 08:05\n"},
      {kNoLowerBound, 11383 * 1440 + 23 * 60 + 59, "Analysing dates to 01/Mar/2001 at 23:59\n"},
      {2 * 1440 + 8 * 60 + 5, 11383 * 1440 + 23 * 60 + 59,
       "Analysing dates from 02/Jan/1970 at 08:05 to 01/Mar/2001 at 23:59\n"},
  };
  for (const Case& c : cases) {
    s->window.from = c.from;
    s->window.to = c.to;
    EXPECT_EQ(block("Analysing"), c.expected);
  }
}

TEST_F(SettingsReportTest, RunWideChoices) {
  // As soon as one LOWMEM value is not zero, all six are listed, including the zeros. Only when
  // all are zero does the single line "No LOWMEM commands in operation" take their place, which is
  // checked at the end.
  apply_all({"FILELOWMEM 2", "HOSTLOWMEM 3", "CASE SENSITIVE", "DIRSUFFIX \"\""});
  g_run.dns_level = 3;
  set_owned_string(&g_run.dnsfile, "/var/dnscache");
  set_owned_string(&g_run.dnslockfile, "/var/dnslock");
  std::string text = listing();
  EXPECT_NE(text.find("LOWMEM settings are:\n  virtual hosts: 0\n  files: 2\n  users: 0\n  referrers: 0\n"
                      "  browsers: 0\n  hosts: 3\n"
                      "DNS level is WRITE\nDNS file is /var/dnscache\nDNS lock file is /var/dnslock\n"
                      "Resolved DNS entries rechecked if older than 100000 hours\n"
                      "Unresolved DNS entries rechecked if older than 336 hours\n"
                      "Filenames are case sensitive\nNo DIRSUFFIX\nReport order is as follows:\n"),
            std::string::npos)
      << text;
  // The lock file name is still set, but reading needs no lock line: the match expects "Resolved"
  // straight after the DNS file.
  g_run.dns_level = 1;
  EXPECT_NE(listing().find("DNS level is READ\nDNS file is /var/dnscache\nResolved"), std::string::npos);
  // At level 0 neither the file nor the recheck ages are listed, even though the names remain set.
  g_run.dns_level = 0;
  apply_all({"FILELOWMEM 0", "HOSTLOWMEM 0"});
  EXPECT_NE(listing().find("No LOWMEM commands in operation\nDNS level is NONE\nFilenames are case sensitive\n"),
            std::string::npos);
}

// Characters that could not be seen in the listing are spelled out: no separator as [none] and a
// blank as [space]. One that was never set, like the decimal point here, is shown as coming from
// the language file.
TEST_F(SettingsReportTest, CharacterLines) {
  struct Case {
    const char* value;
    const char* shown;
  } cases[] = {{"none", "[none]"}, {"\" \"", "[space]"}, {".", "."}, {",", ","}};
  for (const Case& c : cases) {
    apply(std::string("SEPCHAR ") + c.value);
    EXPECT_EQ(block("The thousands separator is"), std::string("The thousands separator is: ") + c.shown + "\n");
  }
  EXPECT_EQ(block("The decimal point is"), "The decimal point is: [from language file]\n");
}

TEST_F(SettingsReportTest, TheListingAsAWhole) {
  std::string dir = scratch_dir();
  // The default configuration file lies beside the program.
  static std::string program;
  program = dir + "/vantrel";
  // g_diag keeps a plain pointer and outlives the test body, so the string is static. The pointer
  // is taken after the assignment, which could move the characters.
  g_diag.program_name = program.c_str();
  // Really created, so the header line carries no warning. The footer and the domains file are
  // never written, and each must be followed by one.
  std::string header = write_file(dir + "/head.html", "<p>\n");
  apply_all({"CGI ON", "ALL OFF", "REQUEST ON", "REQCHART OFF", "FAILURE ON", "FAILCHART REQUESTS",
             "HEADERFILE " + header,
             "FOOTERFILE " + dir + "/none.html", "STYLESHEET /s.css", "HOSTURL http://example.com/", "LOGO /logo.gif",
             "GOTOS FEW", "REPORTSPAN ON", "DESCRIPTIONS OFF", "RAWBYTES ON", "MARKCHAR *", "WEEKBEGINSON friday",
             "CACHEOUTFILE -", "OUTFILE stdout", "CHARTDIR charts/", "LOCALCHARTDIR /srv/charts/"});
  s->rep.page_width = 65;
  std::string language = write_file(dir + "/uk.lng", "x\n");
  set_owned_string(&s->rep.langfile, language.c_str());
  set_owned_string(&s->rep.domainsfile, (dir + "/ukdom.tab").c_str());
  g_diag.cgi = 1;
  std::string text = listing();
  std::string top =
      "Content-Type: text/plain\n\nThis is vantrel version 5.0/Linux\n"
      "For more information see readme.txt and quorix at README.md\n\n";
  EXPECT_EQ(text.substr(0, top.size()), top);
  // These lines name options chosen when the program was built, so the expected text fits a build
  // with pie charts, pipes and DNS lookups but no DNS timeouts. The default configuration path is
  // made from the directory of the program name.
  EXPECT_NE(text.find("Compile-time optional code:\n  Pie charts included\n  Pipes included\n  DNS lookups included\n"
                      "  No DNS timeouts\n  POSIX dirent included\n  Using open() function\nCompile-time variables:\n"
                      "  Default configuration file: " + dir + "/quorix.cfg\n    Warning: cannot open that file\n"
                      "  Madatory configuration file: none\nConfiguration files read:\n"),
            std::string::npos)
      << text;
  std::size_t tail = text.find("Output file is");
  // Stops the test here if the text is missing, because substr throws when given npos.
  ASSERT_NE(tail, std::string::npos) << text;
  // Compares everything to the end of the listing, so any line added, dropped or moved in this
  // part shows up as a difference.
  EXPECT_EQ(text.substr(tail),
            "Output file is stdout\n"
            "Cache output file is stdout\n"
            "Language file is " + language + "\n"
            "Domains file is " + dir + "/ukdom.tab\n"
            "    Warning: cannot open that file\n"
            "Go To lines are on at top and bottom only\n"
            "Report descriptions are off\n"
            "Report spans are ON\n"
            "Report span threshold is 60 minutes\n"
            "Output style is HTML\n"
            "Style sheet is /s.css\n"
            "Including CGI header lines\n"
            "Header file is " + header + "\n"
            "Footer file is " + dir + "/none.html\n"
            "    Warning: cannot open that file\n"
            "Host name for title is [my organisation]\n"
            "Host name linked to http://example.com/\n"
            "Logo for title line is /logo.gif\n"
            "URL of image directory is images/\n"
            "URL of pie chart directory is charts/\n"
            "Local location of pie chart directory is /srv/charts/\n"
            "Displaying exact bytes\n"
            "The character for graph plotting is: *\n"
            "The thousands separator is: [from language file]\n"
            "The thousands separator in tables is: [from language file]\n"
            "The decimal point is: [from language file]\n"
            "The page width is 65\n"
            "The minimum graph width is 15\n"
            "Weeks begin on Friday\n");

  // Turns most choices the other way to reach the remaining wordings. DESCRIPTIONS ON still reads
  // as off, because no descriptions file is set, and REPORTSPAN OFF also drops the threshold line.
  // "none" works in either case.
  apply_all({"FAILCHART OFF", "CHARTDIR \"\"", "DESCRIPTIONS ON", "REPORTSPAN OFF", "GOTOS OFF", "HEADERFILE none",
             "FOOTERFILE NONE", "STYLESHEET none", "HOSTURL none", "LOGO logo.png", "RAWBYTES OFF", "CACHEOUTFILE none",
             "OUTFILE /srv/report.html"});
  // Clearing this removes both the Content-Type lines at the top and the "Including CGI header
  // lines" entry, though CGI ON was given earlier.
  g_diag.cgi = 0;
  text = listing();
  // 34 is the length of this first line, 33 characters and the newline.
  EXPECT_EQ(text.substr(0, 34), "This is vantrel version 5.0/Linux\n");
  tail = text.find("Output file is");
  // Cuts the part before the byte format line. This works because no time report is on: their
  // "Displaying latest dates" lines would come earlier in the listing and be found first.
  std::string rest = text.substr(tail, text.find("Displaying") - tail);
  EXPECT_EQ(rest,
            "Output file is /srv/report.html\n"
            "No cache output file\n"
            "Language file is " + language + "\n"
            "Domains file is " + dir + "/ukdom.tab\n"
            "    Warning: cannot open that file\n"
            "Go To lines are off\n"
            "Report descriptions are off (no descriptions file)\n"
            "Report spans are OFF\n"
            "Output style is HTML\n"
            "No style sheet\n"
            "No header file\n"
            "No footer file\n"
            "Host name for title is [my organisation]\n"
            "Host name unlinked\n"
            "Logo for title line is logo.png\n"
            "URL of image directory is images/\n");
  // Any file that can be opened will do, so the language file is used again. DESCRIPTIONS is still
  // on, and the file name now replaces the "off" wording.
  apply_all({"DESCFILE " + language});
  EXPECT_EQ(block("Report descriptions"), "Report descriptions file is " + language + "\n");
  // Brings a pie chart back, and with it the chart directory lines. CHARTDIR is empty by now, so
  // its URL line is left out and the local location follows directly.
  apply_all({"FAILCHART ON"});
  EXPECT_NE(
      listing().find("URL of image directory is images/\nLocal location of pie chart directory is /srv/charts/\n"),
      std::string::npos);
}

}  // namespace

// Prints only as many decimals as the value needs: 0.5 has one and 123.456 has three. Values a
// hair away from a whole number are rounded to it, so 2.9999999 gives "3" and 7.000001 gives "7",
// with no trailing zeros or point.
TEST(PrintDecimal, AsManyDecimalsAsTheValueHas) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0, "0"},          {2, "2"},         {10, "10"},       {0.5, "0.5"},       {0.25, "0.25"},
               {0.1, "0.1"},      {0.3, "0.3"},     {1.05, "1.05"},   {123.456, "123.456"}, {2.9999999, "3"},
               {1e9, "1000000000"}, {0.001, "0.001"}, {7.000001, "7"}};
  for (const Case& c : cases) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    print_decimal(stream, c.value);
    // Closing the stream brings `text` and `size` up to date, so it must come before the
    // comparison. The buffer stays valid after that and belongs to the caller, hence the free
    // below.
    std::fclose(stream);
    EXPECT_STREQ(text, c.text) << c.value;
    std::free(text);
  }
}
