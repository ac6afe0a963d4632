/*
 * Drives the handlers that turn the arguments of a configuration command into stored values, and
 * checks both the value and the exact text of the warnings. The tests run handlers through
 * apply(), then read messages(), which returns what was written since its previous call; text that
 * is not collected turns up in the next check. The helpers warn, bad, too_few and too_many build
 * the expected texts. Many cases start from a marker value, which shows that a refused argument
 * leaves the target alone. The fixture is new for each test, but g_diag and g_run are global and
 * outlive it.
 */
#include "config/value_handlers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "config/languages.h"
#include "records/run_values.h"
#include "test_support.h"

namespace {

constexpr const char* kAllLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// A warning as the message functions print it without wrapping: every line
// after the first is indented by two spaces.
std::string warn(char letter, const std::string& text) {
  std::string out = std::string("quorix: Warning ") + letter + ": ";
  // With letter C, the text "a\nb" becomes "quorix: Warning C: a", then a line "  b", then the
  // final newline.
  for (char c : text) out += (c == '\n') ? std::string("\n  ") : std::string(1, c);
  return out + "\n";
}

// Null arguments are left out, but an empty one still adds its space, so REQUEST with "" gives
// "REQUEST " with a trailing blank. Nothing is quoted here: a test whose argument contains a space
// passes the quoted form itself.
std::string command_text(const char* keyword, const char* arg1, const char* arg2) {
  std::string out = keyword;
  if (arg1 != nullptr) out += std::string(" ") + arg1;
  if (arg2 != nullptr) out += std::string(" ") + arg2;
  return out;
}

std::string bad(const char* keyword, const char* arg1, const char* arg2 = nullptr) {
  return warn('C', "Bad argument in configuration command: ignoring it:\n" + command_text(keyword, arg1, arg2));
}

// Takes an argument because several handlers report an empty one as missing. The expected text
// then ends in the blank that command_text adds for it.
std::string too_few(const char* keyword, const char* arg1 = nullptr) {
  return warn('C', "Not enough arguments for configuration command: ignoring it:\n" +
                       command_text(keyword, arg1, nullptr));
}

// Unlike the other two complaints, this one does not mean that the command was dropped: the
// handler still uses the argument or the leading part that it could read.
std::string too_many(const char* keyword, const char* arg1, const char* arg2 = nullptr) {
  return warn('C', "Too many arguments for configuration command: ignoring end of line starting:\n" +
                       command_text(keyword, arg1, arg2));
}

class ValueHandlers : public ::testing::Test {
 protected:
  // Puts all letters into the warning classes, since the tests expect warnings of both class C and
  // class D. The capture in errors_ is already running, because fixture members are built before
  // SetUp() is called.
  void SetUp() override {
    set_owned_string(&g_diag.warning_classes, kAllLetters);
    plain_messages();
  }

  // Runs a handler as the dispatcher would, on copies of the arguments (the
  // handlers may write into them). arg_count defaults to the arguments given.
  void apply(CommandHandler handler, void* target, const char* keyword, const char* arg1,
             const char* arg2 = nullptr, int arg_count = 99) {
    // The marker 99 means "count the arguments". Passing the count explicitly allows a count of 3
    // with two arguments shown, or one of the origin codes kFromCommandLine and kFromDefaults in
    // its place.
    if (arg_count == 99) arg_count = arg1 == nullptr ? 0 : (arg2 == nullptr ? 1 : 2);
    std::string one = arg1 != nullptr ? arg1 : "";
    std::string two = arg2 != nullptr ? arg2 : "";
    // Null is passed on as null and not as an empty string, because handlers treat the two
    // differently. The copies die when apply() returns, so a handler that keeps text must have
    // made its own copy by then.
    handler(s, target, keyword, arg1 != nullptr ? one.data() : nullptr, arg2 != nullptr ? two.data() : nullptr,
            arg_count);
  }

  // The messages written since the last call.
  std::string messages() {
    // The captured text keeps growing, and seen_ marks how much has been handed out. If the
    // capture were ever emptied while seen_ stayed behind, substr would throw.
    std::string all = errors_.text();
    std::string fresh = all.substr(seen_);
    seen_ = all.size();
    return fresh;
  }

  CapturedErrors errors_;
  std::size_t seen_ = 0;
  // Value-initialised, not prepared by fresh_settings(), so a test has to set the fields whose
  // starting value it relies on.
  Settings s{};
};

struct WordCase {
  CommandHandler handler;
  const char* keyword;
  const char* word;
  int code;  // -1: a bad argument
};

TEST_F(ValueHandlers, WordChoicesStoreTheirCodes) {
  // The words match in any mix of cases but not when shortened: "Saturday" gives 6 while "Sun" is
  // refused. Some have synonyms, such as "preformatted" and "CRO", both 4. "date" is a sort order
  // but not a chart choice.
  const WordCase cases[] = {
      {handle_onoff, "REQUEST", "ON", 1},
      {handle_onoff, "REQUEST", "true", 1},
      {handle_onoff, "REQUEST", "Off", 0},
      {handle_onoff, "REQUEST", "FALSE", 0},
      {handle_onoff, "REQUEST", "yes", -1},
      {handle_onoff, "REQUEST", "", -1},
      {handle_gotos, "GOTOS", "all", 1},
      {handle_gotos, "GOTOS", "none", 0},
      {handle_gotos, "GOTOS", "few", 2},
      {handle_gotos, "GOTOS", "Some", 2},
      {handle_gotos, "GOTOS", "many", -1},
      {handle_case, "CASE", "insensitive", 1},
      {handle_case, "USERCASE", "SENSITIVE", 0},
      {handle_weekbeginson, "WEEKBEGINSON", "monday", 1},
      {handle_weekbeginson, "WEEKBEGINSON", "Saturday", 6},
      {handle_weekbeginson, "WEEKBEGINSON", "Sun", -1},
      {handle_output, "OUTPUT", "html", 0},
      {handle_output, "OUTPUT", "latex", 3},
      {handle_output, "OUTPUT", "preformatted", 4},
      {handle_output, "OUTPUT", "CRO", 4},
      {handle_output, "OUTPUT", "cache", 5},
      {handle_output, "OUTPUT", "xml", -1},
      {handle_dns, "DNS", "off", 0},
      {handle_dns, "DNS", "lookup", 2},
      {handle_dns, "DNS", "write", 3},
      {handle_sortby, "REQSORTBY", "date", kSortLastDate},
      {handle_sortby, "REQSORTBY", "lastdate", kSortLastDate},
      {handle_sortby, "REQSORTBY", "firstdate", kSortFirstDate},
      {handle_sortby, "REQSORTBY", "bytes7", kSortBytes7},
      {handle_sortby, "REQSORTBY", "Random", kSortRandom},
      {handle_sortby, "REQSORTBY", "", -1},
      {handle_chart, "REQCHART", "sortby", kChartBySort},
      {handle_chart, "REQCHART", "none", kChartOff},
      {handle_chart, "REQCHART", "pages7", kSortPages7},
      {handle_chart, "REQCHART", "date", -1},
  };
  for (const WordCase& c : cases) {
    // The field starts at 99 for each case, so a refused word must leave 99 behind as well as
    // produce the warning.
    uint8_t field = 99;
    apply(c.handler, &field, c.keyword, c.word);
    EXPECT_EQ(field, c.code < 0 ? 99 : c.code) << c.keyword << " " << c.word;
    EXPECT_EQ(messages(), c.code < 0 ? bad(c.keyword, c.word) : "") << c.keyword << " " << c.word;
  }
}

TEST_F(ValueHandlers, ArgumentCountRules) {
  uint8_t field = 99;
  apply(handle_onoff, &field, "REQUEST", nullptr);
  EXPECT_EQ(field, 99);
  EXPECT_EQ(messages(), too_few("REQUEST"));

  // An extra argument is reported, but the first one still takes effect.
  apply(handle_onoff, &field, "REQUEST", "on", "off");
  EXPECT_EQ(field, 1);
  EXPECT_EQ(messages(), too_many("REQUEST", "on", "off"));

  apply(handle_sortby, &field, "REQSORTBY", "pages", "more", 3);
  EXPECT_EQ(field, kSortPages);
  EXPECT_EQ(messages(), too_many("REQSORTBY", "pages", "more"));

  // Two faults give two warnings, the surplus first and then the bad word. The field still holds
  // kSortPages from the step before, which shows that nothing was stored.
  apply(handle_onoff, &field, "REQUEST", "maybe", "so");
  EXPECT_EQ(field, kSortPages);
  EXPECT_EQ(messages(), too_many("REQUEST", "maybe", "so") + bad("REQUEST", "maybe", "so"));

  // With kFromCommandLine as the count, the warning names the command line argument and does not
  // repeat the text of the command.
  apply(handle_gotos, &field, "GOTOS", "sometimes", nullptr, kFromCommandLine);
  EXPECT_EQ(messages(), warn('C', "Bad argument in command line argument GOTOS: ignoring it"));
}

TEST_F(ValueHandlers, GroupSwitches) {
  // The odd values 7 and 5 are markers: ALL must pass over the general summary as well as
  // lastseven and runtime, which a stored 0 or 1 would reveal.
  OnOff* on = s.rep.report_on;
  s.rep.lastseven = 7;
  s.rep.runtime = 7;
  on[kGeneralSummary] = 5;
  apply(handle_all_reports, on, "ALL", "on");
  for (int id = 0; id < kReportCount; ++id) EXPECT_EQ(on[id], id == kGeneralSummary ? 5 : 1) << id;
  EXPECT_EQ(s.rep.lastseven, 7);
  EXPECT_EQ(s.rep.runtime, 7);
  apply(handle_all_reports, on, "ALL", "nope");
  EXPECT_EQ(on[kRequestReport], 1);
  EXPECT_EQ(messages(), bad("ALL", "nope"));

  apply(handle_allback, s.rep.back, "ALLBACK", "true");
  for (OnOff back : s.rep.back) EXPECT_EQ(back, 1);

  apply(handle_allchart, s.rep.chart, "ALLCHART", "on");
  for (uint8_t chart : s.rep.chart) EXPECT_EQ(chart, kChartBySort);
  // The group command takes on and off but not a sort order, although handle_chart accepts one
  // such as "pages7" for a single report. The refused word leaves the whole array as it was.
  apply(handle_allchart, s.rep.chart, "ALLCHARTS", "pages");
  for (uint8_t chart : s.rep.chart) EXPECT_EQ(chart, kChartBySort);
  EXPECT_EQ(messages(), bad("ALLCHARTS", "pages"));

  apply(handle_allgraph, s.rep.graph, "ALLGRAPH", "b");
  for (uint8_t graph : s.rep.graph) EXPECT_EQ(graph, 'b');
}

TEST_F(ValueHandlers, LanguageChoosesACodeAndForgetsLangfile) {
  s.rep.language = 3;
  s.rep.langfile = xstrdup("mine.lng");
  // Makes the one-time help line due again, so that it can be seen with the next warning.
  g_diag.help_shown = false;
  // SPANISH is a known name without a translation, so a continuation line with the reason follows
  // the warning. Language and langfile both stay as they were.
  apply(handle_language, &s.rep, "LANGUAGE", "SPANISH");
  EXPECT_EQ(s.rep.language, 3);
  EXPECT_STREQ(s.rep.langfile, "mine.lng");
  // The help line waits until the reason has been given.
  EXPECT_EQ(messages(), bad("LANGUAGE", "SPANISH") +
                            "quorix: ...cont..:   (language not yet translated for version 5)\n"
                            "  (For help on all errors and warnings, see Quorix's docs/errors.html)\n");

  // An unknown name gets the plain warning without a reason. The help line is missing too, because
  // it has been shown by now.
  apply(handle_language, &s.rep, "LANGUAGE", "klingon");
  EXPECT_EQ(messages(), bad("LANGUAGE", "klingon"));
  EXPECT_EQ(s.rep.language, 3);

  // A successful choice sets langfile to null, so the earlier file name no longer applies.
  apply(handle_language, &s.rep, "LANGUAGE", "english");
  EXPECT_EQ(s.rep.language, kEnglish);
  EXPECT_EQ(s.rep.langfile, nullptr);
  apply(handle_language, &s.rep, "LANGUAGE", "Us-English");
  EXPECT_EQ(s.rep.language, 7);
  EXPECT_EQ(messages(), "");
}

TEST_F(ValueHandlers, StringsAreCopied) {
  apply(handle_string, &s.rep.hostname, "HOSTNAME", "my organisation");
  EXPECT_STREQ(s.rep.hostname, "my organisation");
  // An empty argument is a valid value and replaces the old text. A missing one, tried below, is
  // an error and keeps it.
  apply(handle_string, &s.rep.hostname, "HOSTNAME", "");
  EXPECT_STREQ(s.rep.hostname, "");
  apply(handle_string, &s.rep.hostname, "HOSTNAME", "first", "second");
  EXPECT_STREQ(s.rep.hostname, "first");
  EXPECT_EQ(messages(), too_many("HOSTNAME", "first", "second"));
  apply(handle_string, &s.rep.hostname, "HOSTNAME", nullptr);
  EXPECT_STREQ(s.rep.hostname, "first");
  EXPECT_EQ(messages(), too_few("HOSTNAME"));
}

struct CharCase {
  CommandHandler handler;
  const char* keyword;
  const char* arg1;
  const char* arg2;
  int stored;            // -1: unchanged
  const char* warning;   // "few", "many", "bad" or ""
};

TEST_F(ValueHandlers, CharacterFamilies) {
  // An empty argument is stored as 0 by handle_char, but the other three handlers call it missing.
  // handle_barstyle turns C into c, while handle_graph keeps R and p as typed. handle_lowmem
  // stores the number 2 for "2", not the character, and takes no digit above 3 here.
  const CharCase cases[] = {
      {handle_char, "SEPCHAR", ",", nullptr, ',', ""},
      {handle_char, "SEPCHAR", "", nullptr, 0, ""},
      {handle_char, "SEPCHAR", "NONE", nullptr, 0, ""},
      {handle_char, "SEPCHAR", "ab", nullptr, 'a', "many"},
      {handle_char, "SEPCHAR", ".", "x", '.', "many"},
      {handle_char, "SEPCHAR", nullptr, nullptr, -1, "few"},
      {handle_barstyle, "BARSTYLE", "C", nullptr, 'c', ""},
      {handle_barstyle, "BARSTYLE", "h", nullptr, 'h', ""},
      {handle_barstyle, "BARSTYLE", "i", nullptr, -1, "bad"},
      {handle_barstyle, "BARSTYLE", "ab", nullptr, 'a', "many"},
      {handle_barstyle, "BARSTYLE", "", nullptr, -1, "few"},
      {handle_graph, "MONTHGRAPH", "R", nullptr, 'R', ""},
      {handle_graph, "MONTHGRAPH", "p", nullptr, 'p', ""},
      {handle_graph, "MONTHGRAPH", "x", nullptr, -1, "bad"},
      {handle_graph, "MONTHGRAPH", "PP", nullptr, 'P', "many"},
      {handle_graph, "MONTHGRAPH", "", nullptr, -1, "few"},
      {handle_lowmem, "HOSTLOWMEM", "2", nullptr, 2, ""},
      {handle_lowmem, "HOSTLOWMEM", "3x", nullptr, 3, "many"},
      {handle_lowmem, "HOSTLOWMEM", "4", nullptr, -1, "bad"},
      {handle_lowmem, "HOSTLOWMEM", "", nullptr, -1, "few"},
  };
  for (const CharCase& c : cases) {
    uint8_t field = 99;
    apply(c.handler, &field, c.keyword, c.arg1, c.arg2);
    std::string label = command_text(c.keyword, c.arg1, c.arg2);
    EXPECT_EQ(field, c.stored < 0 ? 99 : c.stored) << label;
    // Picks the expected text from the short word in the table. The "bad" branch passes only the
    // first argument, which suffices because no such row has a second.
    std::string expected = std::strcmp(c.warning, "few") == 0    ? too_few(c.keyword, c.arg1)
                           : std::strcmp(c.warning, "many") == 0 ? too_many(c.keyword, c.arg1, c.arg2)
                           : std::strcmp(c.warning, "bad") == 0  ? bad(c.keyword, c.arg1)
                                                                 : "";
    EXPECT_EQ(messages(), expected) << label;
  }
}

TEST_F(ValueHandlers, UnsignedNumbers) {
  // Digits are read up to the first other character, so "42abc" stores 42 with a warning. A sign
  // is refused, even a plus. A number too large for 32 bits becomes 4294967295 without a word.
  struct Case {
    const char* arg;
    uint32_t stored;
    const char* warning;
  } cases[] = {
      {"42", 42, ""},         {"0", 0, ""},          {"42abc", 42, "many"},
      {"-1", 7, "bad"},       {"+1", 7, "bad"},      {"x", 7, "bad"},
      {"", 7, "few"},         {"4294967295", 4294967295u, ""},
      {"99999999999", 4294967295u, ""},
  };
  for (const Case& c : cases) {
    uint32_t field = 7;
    apply(handle_unsigned, &field, "ERRLINELENGTH", c.arg);
    EXPECT_EQ(field, c.stored) << c.arg;
    std::string expected = std::strcmp(c.warning, "few") == 0    ? too_few("ERRLINELENGTH", c.arg)
                           : std::strcmp(c.warning, "many") == 0 ? too_many("ERRLINELENGTH", c.arg)
                           : std::strcmp(c.warning, "bad") == 0  ? bad("ERRLINELENGTH", c.arg)
                                                                 : "";
    EXPECT_EQ(messages(), expected) << c.arg;
  }
}

TEST_F(ValueHandlers, TimeOffsets) {
  // Three complaints with different effects: the two of class D are advice and the offset is still
  // stored, while the one of class C means that the old value stays.
  auto not_30 = [](const char* arg) {
    return warn('D', std::string("Offset not a multiple of 30 in configuration command\nTIMEOFFSET ") + arg);
  };
  auto over_25h = [](const char* arg) {
    return warn('D', std::string("Offset more than 25 hours in configuration command\nTIMEOFFSET ") + arg);
  };
  auto over_28d = [](const char* arg) {
    return warn('C', std::string("Ignoring offset of more than 28 days in configuration command\nTIMEOFFSET ") + arg);
  };
  // Offsets are in minutes. 25 hours is 1500, so 1500 passes quietly and 1530 is stored with a
  // warning. 28 days is 40320, so 40320 is still stored and 40321 is not. 50000 is no multiple of
  // 30 either, yet only the refusal is reported. A single sign is allowed, so "+-30" is bad.
  struct Case {
    const char* arg;
    int32_t stored;
    std::string messages;
  } cases[] = {
      {"45", 45, not_30("45")},
      {"50000", 7, over_28d("50000")},
      {"+", 7, bad("TIMEOFFSET", "+")},
      {"-", 7, bad("TIMEOFFSET", "-")},
      {"+-30", 7, bad("TIMEOFFSET", "+-30")},
      {"-60", -60, ""},
      {"+90", 90, ""},
      {"1500", 1500, ""},
      {"1530", 1530, over_25h("1530")},
      {"-1530", -1530, over_25h("-1530")},
      {"40320", 40320, over_25h("40320")},
      {"40321", 7, over_28d("40321")},
      {"-40321", 7, over_28d("-40321")},
      {"99999999999999999999999", 7, over_28d("99999999999999999999999")},
      {"30min", 30, too_many("TIMEOFFSET", "30min")},
      {"45 min", 45, too_many("TIMEOFFSET", "\"45 min\"") + not_30("\"45 min\"")},
      {"", 7, too_few("TIMEOFFSET", "")},
  };
  for (const Case& c : cases) {
    int32_t field = 7;
    apply(handle_timeoffset, &field, "TIMEOFFSET", c.arg);
    EXPECT_EQ(field, c.stored) << c.arg;
    EXPECT_EQ(messages(), c.messages) << c.arg;
  }
}

TEST_F(ValueHandlers, ColumnLists) {
  std::string unknown_prefix = "Ignoring unknown columns in\nREQCOLS ";
  std::string repeated_prefix = "Ignoring repeated columns in configuration command\nREQCOLS ";
  // Repeated and unknown letters are dropped, with one warning for each kind, the repeated kind
  // first. d and D count as the same column, as do e and E, and the capital wins in either order:
  // both "dD" and "Ee" keep the capital. R and r are different columns.
  struct Case {
    const char* arg;
    const char* columns;
    std::string messages;
  } cases[] = {
      {"RRbx", "Rb", warn('C', repeated_prefix + "RRbx") + warn('C', unknown_prefix + "RRbx")},
      {"dD", "D", warn('C', repeated_prefix + "dD")},
      {"Ee", "E", warn('C', repeated_prefix + "Ee")},
      {"RSPQBCrspqbcdDeEN", "RSPQBCrspqbcDEN",
       warn('C', repeated_prefix + "RSPQBCrspqbcdDeEN")},
      // Twenty letters: only the first seventeen are looked at.
      {"RSPQBCrspqbcdDeENRSP", "RSPQBCrspqbcDEN",
       warn('C', repeated_prefix + "RSPQBCrspqbcdDeENRSP") + too_many("REQCOLS", "RSPQBCrspqbcdDeENRSP")},
      // Shown as it would have to be written: quoted, for its space.
      {"R-b p", "Rbp", warn('C', unknown_prefix + "\"R-b p\"")},
      {"xyz", "", warn('C', unknown_prefix + "xyz")},
      {"", "", ""},
      {"NdeR", "NdeR", ""},
  };
  for (const Case& c : cases) {
    ColumnList list;
    // Starts with one column already present. "xyz" and "" must both end with an empty list, which
    // shows that the old columns are replaced and not added to.
    list.codes[0] = kColBytes;
    list.codes[1] = kColumnEnd;
    apply(handle_cols, &list, "REQCOLS", c.arg);
    EXPECT_EQ(column_letters(list), c.columns) << c.arg;
    EXPECT_EQ(messages(), c.messages) << c.arg;
  }

  ColumnList list;
  apply(handle_cols, &list, "REQCOLS", "Rr", "Bb");
  EXPECT_EQ(column_letters(list), "Rr");
  EXPECT_EQ(messages(), too_many("REQCOLS", "Rr", "Bb"));
  // A missing argument keeps the list from the call before, unlike an empty one, which clears it.
  apply(handle_cols, &list, "REQCOLS", nullptr);
  EXPECT_EQ(column_letters(list), "Rr");
  EXPECT_EQ(messages(), too_few("REQCOLS"));
}

TEST_F(ValueHandlers, TimecolsFillsEveryTimeReport) {
  ColumnList* cols = s.rep.cols;
  // The general summary is not a time report, so its first column must survive the command.
  cols[kGeneralSummary].codes[0] = kColPages;
  apply(handle_timecols, cols, "TIMECOLS", "Rz");
  for (int id = 0; id < kTimeReportCount; ++id) EXPECT_EQ(column_letters(cols[id]), "R") << id;
  EXPECT_EQ(cols[kGeneralSummary].codes[0], kColPages);
  std::string expected;
  // The text is read again for each time report, so one wrong letter is reported kTimeReportCount
  // times. The surplus argument tried below is reported just once.
  for (int i = 0; i < kTimeReportCount; ++i) expected += warn('C', "Ignoring unknown columns in\nTIMECOLS Rz");
  EXPECT_EQ(messages(), expected);

  apply(handle_timecols, cols, "TIMECOLS", "Pp", "x");
  EXPECT_EQ(column_letters(cols[12]), "Pp");
  EXPECT_EQ(messages(), too_many("TIMECOLS", "Pp", "x"));
}

TEST_F(ValueHandlers, Floors) {
  // Dates such as -00-00-00 are worked out from g_run.now in local time. Fixing both the zone and
  // the clock gives the same minutes on any machine.
  setenv("TZ", "UTC", 1);
  tzset();
  g_run.now = 1709296440;  // 1 March 2024 12:34 UTC
  // Dates are counted in minutes, with 1 January 1970 as day 1 and not day 0. That is why
  // "700101:0010D" below gives 1 x 1440 + 10 = 1450.
  const double first_of_march = 19784 * 1440.0;  // day 19784 is 2024-03-01
  // The last letter, in either case, picks the criterion. The k and M prefixes go with byte
  // criteria, so "10kb" passes and "10kr" does not. A negative percentage is refused, and so is a
  // number too large for a double. Other letters before the last are ignored: "10xyr" is 10
  // requests. For dates, "-5d" stays -5, "-0d" is refused and month 13 is no date.
  struct Case {
    const char* arg;
    bool accepted;
    double value;
    char qualifier;
    uint8_t criterion;
  } cases[] = {
      {"10%r", true, 10, '%', kSortRequests},
      {"-10%r", false, 0, 0, 0},
      {"10kr", false, 0, 0, 0},
      {"10kb", true, 10, 'k', kSortBytes},
      {"abcr", false, 0, 0, 0},
      {"1e999r", false, 0, 0, 0},
      {"10xyr", true, 10, 0, kSortRequests},
      {"-30r", true, -30, 0, kSortRequests},
      {"0.5%b", true, 0.5, '%', kSortBytes},
      {"1:p", true, 1, ':', kSortPages},
      {"2.5e1Q", true, 25, 0, kSortPages7},
      {"20S", true, 20, 0, kSortRequests7},
      {"5Ms", false, 0, 0, 0},
      {"5MC", true, 5, 'M', kSortBytes7},
      {"7Yb", true, 7, 'Y', kSortBytes},
      {"10", false, 0, 0, 0},
      {"10z", false, 0, 0, 0},
      {"r", false, 0, 0, 0},
      {"-5d", true, -5, 0, kSortLastDate},
      {"-12.5E", true, -12.5, 0, kSortFirstDate},
      {"-0d", false, 0, 0, 0},
      {"-00-00-00d", true, first_of_march, 0, kSortLastDate},
      {"-00-00-01e", true, first_of_march - 1440, 0, kSortFirstDate},
      {"700101:0010D", true, 1450, 0, kSortLastDate},
      {"701301d", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    FloorSpec floor{123, '?', 99};
    apply(handle_floor, &floor, "REQFLOOR", c.arg);
    // A refused floor must leave the earlier value and criterion in place, so a handler may not
    // write anything before the whole argument has been accepted.
    if (!c.accepted) {
      EXPECT_EQ(floor.value, 123) << c.arg;
      EXPECT_EQ(floor.criterion, 99) << c.arg;
      EXPECT_EQ(messages(), bad("REQFLOOR", c.arg)) << c.arg;
      continue;
    }
    EXPECT_EQ(floor.value, c.value) << c.arg;
    EXPECT_EQ(floor.qualifier, c.qualifier) << c.arg;
    EXPECT_EQ(floor.criterion, c.criterion) << c.arg;
    EXPECT_EQ(messages(), "") << c.arg;
  }
  FloorSpec floor{123, '?', 99};
  apply(handle_floor, &floor, "REQFLOOR", "");
  EXPECT_EQ(messages(), too_few("REQFLOOR", ""));
  EXPECT_EQ(floor.value, 123);
  unsetenv("TZ");
  tzset();
  // Puts the global back to its initial state, so the fixed clock does not reach later tests.
  g_run = RunValues{};
}

TEST_F(ValueHandlers, LetterSets) {
  char* set = xstrdup(kAllLetters);
  // The steps build on each other, each starting from the set the previous one left. A plus adds
  // missing letters at the end, a minus removes letters, and a bare word replaces the set. Letters
  // become capitals and repeats are dropped, so "+cfc" on an empty set gives "CF".
  struct Step {
    const char* arg;
    const char* result;
  } steps[] = {
      {"-CD", "ABEFGHIJKLMNOPQRSTUVWXYZ"},
      {"+D", "ABEFGHIJKLMNOPQRSTUVWXYZD"},
      {"off", ""},
      {"+cfc", "CF"},
      {"-", "CF"},
      {"-c", "F"},
      {"rf", "RF"},
      {"ALL", kAllLetters},
      {"None", ""},
      {"true", kAllLetters},
  };
  for (const Step& step : steps) {
    // The handler gets the address of the pointer, since it may put a new string there. After each
    // call the test must read and free through set, not through an older copy of the pointer.
    apply(handle_letterset, &set, "WARNINGS", step.arg);
    EXPECT_STREQ(set, step.result) << step.arg;
  }
  std::free(set);
  // A null set counts as empty, so adding to it works.
  set = nullptr;
  apply(handle_letterset, &set, "DEBUG", "+CF");
  EXPECT_STREQ(set, "CF");
  apply(handle_letterset, &set, "DEBUG", "S", "V");
  EXPECT_STREQ(set, "S");
  EXPECT_EQ(messages(), too_many("DEBUG", "S", "V"));
  std::free(set);
}

// Reads exactly kReportCount entries and does not look for the end marker, so the array must be
// completely filled.
std::string letters_of(const ReportId* order) {
  std::string out;
  for (int i = 0; i < kReportCount; ++i) out += kReportLetters[order[i]];
  return out;
}

TEST_F(ValueHandlers, ReportOrderPlacesTheRestAtTheEnd) {
  // One slot more than there are reports, for kReportOrderEnd. An array of only kReportCount
  // entries would be overrun.
  ReportId order[kReportCount + 1] = {};
  apply(handle_reportorder, order, "REPORTORDER", "x1");
  // The 42 reports not named in "x1" follow in a fixed order of their own, giving 44 in all. The
  // warnings must come in that same order, one per letter.
  std::string rest = "QmWDdHhw4657rEItiSlLofskKBvRMujJZNnYybpzcP";
  EXPECT_EQ(letters_of(order), "x1" + rest);
  EXPECT_EQ(order[kReportCount], kReportOrderEnd);
  std::string expected;
  for (char letter : rest)
    expected += warn('C', std::string("Character ") + letter + " not used in REPORTORDER: adding it at end");
  EXPECT_EQ(messages(), expected);

  // The order starts afresh on each call: Q is reported again although the array already holds it.
  // With kFromDefaults the warning names quorixhead as its source, and only the first warning is
  // compared here.
  apply(handle_reportorder, order, "REPORTORDER", "x1", nullptr, kFromDefaults);
  EXPECT_EQ(messages().substr(0, warn('C', "Character Q not used in REPORTORDER in quorixhead: adding it at end").size()),
            warn('C', "Character Q not used in REPORTORDER in quorixhead: adding it at end"));
}

TEST_F(ValueHandlers, ReportOrderScan) {
  const std::string full = "x1QmWDdHwh4657oZSlLujJkKfsNnBbpvRMcPztiEIYyr";
  ReportId order[kReportCount + 1] = {};
  apply(handle_reportorder, order, "REPORTORDER", full.c_str());
  EXPECT_EQ(letters_of(order), full);
  EXPECT_EQ(messages(), "");

  // Separators are skipped; a repeat is told once; digits and letters that
  // name no report are spurious.
  std::string messy = "x, x x 2 g " + full.substr(1);
  apply(handle_reportorder, order, "REPORTORDER", messy.c_str());
  EXPECT_EQ(letters_of(order), full);
  EXPECT_EQ(messages(), warn('C', "Character x used more than once in REPORTORDER: ignoring later occurrences") +
                            warn('C', "Spurious character 2 in REPORTORDER: ignoring it") +
                            warn('C', "Spurious character g in REPORTORDER: ignoring it"));

  // The full order has placed all reports by the time the extra x is reached, so the x counts as
  // surplus text and not as a repeat.
  std::string longer = full + "x";
  apply(handle_reportorder, order, "REPORTORDER", longer.c_str());
  EXPECT_EQ(letters_of(order), full);
  EXPECT_EQ(messages(), too_many("REPORTORDER", longer.c_str()));

  apply(handle_reportorder, order, "REPORTORDER", nullptr);
  EXPECT_EQ(messages(), too_few("REPORTORDER"));
  // A missing argument must not disturb the order already stored.
  EXPECT_EQ(letters_of(order), full);
}

}  // namespace
