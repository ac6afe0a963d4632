/*
 * Runs single parsed log lines through process_line and checks the counters, date range, rewritten
 * names and search and failure maps that result. The fixture fills LineFields as a parser would,
 * passes them with the settings, the reader's decisions, the log file entry and the format's
 * levels, then gives the line's strings back. SearchAssoc and FailAssoc are global, so they are
 * cleared around each test, and a term or file must be added as a key before lines can count under
 * it. Tests start a fresh entry_ to see one case alone, while the reader's decisions last for the
 * whole test.
 */
#include "process/line_processing.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "config/alias_commands.h"
#include "config/include_commands.h"
#include "process/alias_list.h"
#include "process/assoc_maps.h"
#include "process/include_list.h"
#include "records/line_fields.h"
#include "test_support.h"

namespace {

// Date codes count minutes: 7 days of 1440 minutes are 10080.
constexpr DateCode kWeek = 10080;

// Levels of a format with every item a combined log has, all used.
struct Format {
  // Items not set below stay at 0, which means the format lacks them. One test also uses 1 for the
  // file, and it then no longer stands in for a missing status.
  PresenceVector levels = {};
  Format() {
    for (int k : {kVirtualHost, kFileItem, kReferrerItem, kHostItem}) levels[k] = 2;
    levels[6] = 2;   // status
    levels[11] = 2;  // date
  }
};

// Tests build lines by position, as in {"/a.gif", "-", 200, 20}, so moving a field changes what
// those rows mean. The defaults give a successful page request inside the last seven days.
struct Line {
  const char* file = "/a.html";
  const char* referrer = "-";
  int32_t status = 200;
  int days_before = 1;  // before the end of the last-seven-days window
  const char* vhost = "";
  const char* host = "h";
};

// What a reader lends line processing: its line's fields, and its own
// decision state.
struct Reader {
  LineFields fields;
  LineDecisions decisions;
};

class ProcessLine : public ::testing::Test {
 protected:
  void SetUp() override {
    s_ = &fresh_settings();
    reader_ = std::make_unique<Reader>();
    Settings& s = *s_;
    // The class table as finalisation leaves it with the default status rules.
    for (int code = 0; code < kStatusCodes; ++code) {
      s.status_class[code] = code <= 199   ? kInfoClass
                             : code <= 299 ? kSuccessClass
                             : code <= 399 ? kRedirectionClass
                                           : kFailureClass;
    }
    s.status_class[304] = kRedirectionClass;
    // The window is open at both ends, so a line is dropped for its date just in the test that
    // narrows it.
    s.window.from = kNoLowerBound;
    s.window.to = kNoUpperBound;
    DayPartCache days;
    // A fixed end keeps the results independent of today's date. Months count from 0, so 11 is the
    // last one. The time is midnight, which lets the tests step back by whole days of 1440
    // minutes.
    date_code_from_fields(s.window.week_to, s.window, 0, 0, 22, 11, 2026, 0, days);
    s.window.week_from = s.window.week_to - kWeek;
    // Both reports are switched on because a referrer is looked into on their behalf; tests turn
    // one off to see the difference.
    s.rep.report_on[kSearchQueryReport] = 1;
    s.rep.report_on[kFailureReport] = 1;
    engine_pattern_ = "http://www.engine.com/*";
    engine_arg_ = "q";
    // The entry points into the two strings, so they are members and live as long as the settings
    // may use them.
    engine_ = PairEntry{engine_pattern_.data(), engine_arg_.data(), nullptr};
    s.searchengine = &engine_;
    assoc_clear(SearchAssoc);
    assoc_clear(FailAssoc);
    mark_line_pools(fields());
    entry_ = LogfileEntry{};
  }

  void TearDown() override {
    assoc_clear(SearchAssoc);
    assoc_clear(FailAssoc);
    reader_.reset();
  }

  LineFields& fields() { return reader_->fields; }

  // Fills the fields as the parsers leave them, and processes the line.
  void process(const Line& line, const Format& format = Format{}) {
    fill(line, format);
    process_fields(format.levels);
  }

  // Fills the fields as the parsers leave them.
  void fill(const Line& line, const Format& format = Format{}) {
    clear_line_values(fields());
    // Indexed by item kind; the empty texts fill the kinds that Line has no field for.
    const char* texts[kItemKinds] = {line.vhost, line.file, "", line.referrer, "", line.host};
    for (int k = 0; k < kItemKinds; ++k) {
      // An item the format lacks is not carved, just as a parser would leave it.
      if (format.levels[k] != 0) carve_line_string(fields(), k, texts[k], std::strlen(texts[k]));
    }
    fields().status = line.status;
    // A line d days back at 10:30 is d * 1440 - 630 minutes before the end. For 7 that is 9450,
    // inside the week of 10080; for 8 it is 10890, outside.
    DateCode when = s_->window.week_to - static_cast<DateCode>(line.days_before) * 1440;
    CalendarDay day = date_parts_of_day(when / 1440);
    fields().year = static_cast<int32_t>(day.year);
    fields().month = static_cast<int32_t>(day.month);
    fields().day = static_cast<int32_t>(day.day);
    fields().hour = 10;
    fields().minute = 30;
  }

  void include(IncludeEntry** list, const char* keyword, const char* pattern, bool include) {
    // The list passed in, not the keyword, settles where the entry goes. The text is copied
    // because include_add takes it writable.
    std::string argument = pattern;
    include_add(list, keyword, argument.data(), nullptr, 1, include, false, false);
  }

  void alias(AliasEntry** list, const char* from, const char* to) {
    std::string f = from;
    std::string t = to;
    // In the target, $1 stands for what the star matched: /old/gone.html becomes /new/gone.html.
    alias_add(list, "ALIAS", f.data(), t.data(), 2);
  }

  using Counts = std::array<uint32_t, kLineCounters>;
  Counts counts() const {
    // The whole set of counters is compared, so a count that strays into another one fails the
    // test as well.
    std::array<uint32_t, kLineCounters> out{};
    std::copy(entry_.counts, entry_.counts + kLineCounters, out.begin());
    return out;
  }

  // What the line loop does with a parsed line: processes it, then gives
  // its strings back.
  void process_fields(const PresenceVector& levels) {
    verdict_ = process_line(*s_, reader_->decisions, fields(), entry_, levels);
    release_line_strings(fields());
  }

  // Processes the filled line and gives back what processing left of one
  // of its strings, before the line gives them back.
  std::string processed_string(int slot, const Format& format = Format{}) {
    verdict_ = process_line(*s_, reader_->decisions, fields(), entry_, format.levels);
    std::string text = fields().strings[slot] != nullptr ? fields().strings[slot] : "(none)";
    release_line_strings(fields());
    return text;
  }

  void set_string(int slot, const std::string& text) {
    // Call this after fill, which clears the line's values first.
    carve_line_string(fields(), slot, text.data(), text.size());
  }

  // Nothing is counted for a corrupt line: the line loop counts and reports it.
  void expect_corrupt(const char* reason) {
    EXPECT_EQ(verdict_.verdict, Verdict::kCorrupt);
    EXPECT_STREQ(verdict_.reason, reason);
    EXPECT_EQ(verdict_.column, -1);
    // This compares every counter with zero, so entry_ must not hold counts from an earlier line.
    EXPECT_EQ(counts(), Counts{});
  }

  Settings* s_ = nullptr;
  std::unique_ptr<Reader> reader_;
  LogfileEntry entry_;
  LineVerdict verdict_;
  std::string engine_pattern_;
  std::string engine_arg_;
  PairEntry engine_{};
};

using Counts = std::array<uint32_t, kLineCounters>;
using Targets = std::map<std::string, uint32_t>;

Targets targets_of(const TargetCounts& counts) {
  Targets out;
  // The target is copied into the map's own string, so the result stays good after the counts are
  // cleared.
  counts.for_each([&](std::string_view target, uint32_t count) { out.emplace(target, count); });
  return out;
}
// Counter positions, for the table below.
Counts only(std::initializer_list<int> positions) {
  Counts c{};
  for (int p : positions) c[static_cast<std::size_t>(p)] = 1;
  return c;
}

TEST_F(ProcessLine, EachLineLandsInItsCounters) {
  struct Case {
    const char* what;
    Line line;
    Counts expected;
  } cases[] = {
      {"page this week", {"/a.html", "-", 200, 1}, only({kSuccessful, kSuccessful7})},
      {"directory page", {"/docs/", "-", 200, 1}, only({kSuccessful, kSuccessful7})},
      {"non-page, older", {"/a.gif", "-", 200, 20}, only({kSuccessful})},
      {"page, older", {"/A.HTML", "-", 204, 8}, only({kSuccessful})},
      {"redirected", {"/a.html", "-", 302, 1}, only({kRedirected, kRedirected7})},
      {"not modified", {"/a.html", "-", 304, 30}, only({kRedirected})},
      {"failed", {"/a.html", "-", 404, 1}, only({kFailed, kFailed7})},
      {"failed, older", {"/a.html", "-", 500, 9}, only({kFailed})},
      {"informational", {"/a.html", "-", 100, 1}, only({kInformational, kInformational7})},
      {"no status word", {"/a.html", "-", 1000, 1}, only({kNoStatus})},
      // The lines are at 10:30: seven days before the end is still in the week.
      {"seven days before the end", {"/a.gif", "-", 200, 7}, only({kSuccessful, kSuccessful7})},
      {"eight days before the end", {"/a.gif", "-", 200, 8}, only({kSuccessful})},
  };
  // The page test is worked out only where the file list reads it, and a
  // "pages" entry that wants every page changes no count.
  for (const Case& c : cases) {
    entry_ = LogfileEntry{};
    process(c.line);
    EXPECT_EQ(counts(), c.expected) << c.what;
  }
  // The exclude goes in first so that names matching nothing, such as /a.gif, stay in. With the
  // pages entry alone they would be left out, as the next test shows.
  include(&s_->item_include[kFileItem], "FILEEXCLUDE", "/nothing/*", false);
  include(&s_->item_include[kFileItem], "FILEINCLUDE", "pages", true);
  for (const Case& c : cases) {
    entry_ = LogfileEntry{};
    process(c.line);
    EXPECT_EQ(counts(), c.expected) << c.what << ", with a pages entry";
  }
}

TEST_F(ProcessLine, APagesEntryDecidesByTheRememberedPageTest) {
  // As the sole entry is an include, a file that is not a page falls to the default and is
  // unwanted.
  include(&s_->item_include[kFileItem], "FILEINCLUDE", "pages", true);
  struct Case {
    const char* file;
    bool wanted;
  } cases[] = {{"/a.html", true}, {"/a.gif", false}, {"/a.html?x=1", true}, {"/a.gif", false}, {"/a.html", true}};
  // /a.html and /a.gif come round again with the same decision state, so an answer kept from the
  // earlier line must agree with the first one. The query string does not stop /a.html?x=1 from
  // being a page.
  for (const Case& c : cases) {
    entry_ = LogfileEntry{};
    process(Line{c.file, "-", 200, 20});
    EXPECT_EQ(entry_.counts[kSuccessful], c.wanted ? 1u : 0u) << c.file;
    EXPECT_EQ(entry_.counts[kUnwantedLines], c.wanted ? 0u : 1u) << c.file;
  }
}

TEST_F(ProcessLine, UnwantedLinesCountOnlyAsUnwanted) {
  s_->status_class[403] = kExcludedClass;
  include(&s_->item_include[kFileItem], "FILEEXCLUDE", "/private/*", false);
  // A host of "-" counts as no host, so the empty pattern excludes it, while the default host h in
  // the other rows passes.
  include(&s_->item_include[kHostItem], "HOSTEXCLUDE", "", false);
  struct Case {
    const char* what;
    Line line;
  } cases[] = {
      {"excluded status", {"/a.html", "-", 403, 1}},
      {"excluded file", {"/private/a.html", "-", 200, 1}},
      {"excluded empty host", {"/a.html", "-", 200, 1, "", "-"}},
  };
  for (const Case& c : cases) {
    entry_ = LogfileEntry{};
    process(c.line);
    EXPECT_EQ(counts(), only({kUnwantedLines})) << c.what;
  }
  // A present host is not tested against its list.
  entry_ = LogfileEntry{};
  process(Line{"/a.html", "-", 200, 1, "", "x"});
  EXPECT_EQ(entry_.counts[kSuccessful], 1u);
}

TEST_F(ProcessLine, TheDateWindowDecidesBeforeAnythingElse) {
  DateCode end = s_->window.week_to;
  // The window runs from 14400 to 7200 minutes before the end. The line of day 7 lies 9450 minutes
  // before it, inside; days 1 and 20 fall on either side.
  s_->window.from = end - 10 * 1440;
  s_->window.to = end - 5 * 1440;
  struct Case {
    int days_before;
    int32_t status;
    Counts expected;
  } cases[] = {
      {1, 200, only({kUnwantedLines})},    // after TO
      {20, 200, only({kUnwantedLines})},   // before FROM
      {7, 200, only({kSuccessful, kSuccessful7})},
      {1, 1000, only({kNoStatus})},        // no status, outside the window all the same
  };
  for (const Case& c : cases) {
    entry_ = LogfileEntry{};
    process(Line{"/a.html", "-", c.status, c.days_before});
    EXPECT_EQ(counts(), c.expected) << c.days_before << " days, status " << c.status;
  }
}

TEST_F(ProcessLine, EarliestAndLatestFollowTheWantedLines) {
  // The dates come out of order, 3, 9 and then 5 days back, so neither the first nor the last line
  // holds both extremes.
  process(Line{"/a", "-", 200, 3});
  process(Line{"/a", "-", 200, 9});
  process(Line{"/a", "-", 200, 5});
  DateCode end = s_->window.week_to;
  // 10 * 60 + 30 is the 10:30 that fill gives its lines.
  EXPECT_EQ(entry_.earliest, end - 9 * 1440 + 10 * 60 + 30);
  EXPECT_EQ(entry_.latest, end - 3 * 1440 + 10 * 60 + 30);

  // A format without dates leaves them alone.
  LogfileEntry undated;
  entry_ = undated;
  Format no_dates;
  no_dates.levels[11] = 0;
  process(Line{"/a", "-", 200, 3}, no_dates);
  // These are the starting values: the earliest begins at the upper bound and the latest at 0, so
  // the first dated line replaces both.
  EXPECT_EQ(entry_.earliest, kNoUpperBound);
  EXPECT_EQ(entry_.latest, 0u);
  EXPECT_EQ(entry_.counts[kSuccessful], 1u);
  EXPECT_EQ(entry_.counts[kSuccessful7], 0u);
}

TEST_F(ProcessLine, AmPmHours) {
  Format am_pm;
  // This level tells processing that the format has an am or pm marker, so hours are read on a
  // twelve-hour clock.
  am_pm.levels[10] = 2;
  struct Case {
    int32_t hour;
    char marker;
    int minutes_into_day;  // -1: corrupt
  } cases[] = {
      {12, 'a', 30}, {12, 'p', 12 * 60 + 30}, {1, 'p', 13 * 60 + 30}, {11, 'a', 11 * 60 + 30}, {13, 'p', -1},
  };
  for (const Case& c : cases) {
    entry_ = LogfileEntry{};
    // The line is filled by hand because fill sets the time to 10:30 and gives no marker.
    clear_line_values(fields());
    for (int k : {kVirtualHost, kFileItem, kReferrerItem, kHostItem})
      carve_line_string(fields(), k, "-", 1);
    carve_line_string(fields(), kFileItem, "/a", 2);
    fields().status = 200;
    CalendarDay day = date_parts_of_day(s_->window.week_to / 1440 - 2);
    fields().year = static_cast<int32_t>(day.year);
    fields().month = static_cast<int32_t>(day.month);
    fields().day = static_cast<int32_t>(day.day);
    fields().hour = c.hour;
    fields().minute = 30;
    fields().am_pm = c.marker;
    process_fields(am_pm.levels);
    if (c.minutes_into_day < 0) {
      expect_corrupt("Hour greater than 12");
    } else {
      EXPECT_EQ(verdict_.verdict, Verdict::kCounted);
      // The entry is fresh, so latest is this line's date code, and the remainder by 1440 is its
      // minute of the day.
      EXPECT_EQ(entry_.latest % 1440, static_cast<DateCode>(c.minutes_into_day)) << c.hour << c.marker;
    }
  }
}

TEST_F(ProcessLine, CorruptLinesAreRefusedWithTheirReason) {
  char prefix[] = "%v/";
  entry_.prefix = prefix;
  // The length covers the %v and the slash, and vhost_pos is where the %v starts.
  entry_.prefix_len = 3;
  entry_.vhost_pos = 0;

  // A virtual host of "-" counts as none, so the %v has nothing to be replaced with.
  process(Line{"/a.html", "-", 200, 1, "-"});
  expect_corrupt("%v in file prefix but no VHOST in line");

  clear_line_values(fields());
  Line bad_date;
  process(bad_date);  // fills the fields; the month is then spoilt below
  entry_ = LogfileEntry{};
  // Processing has given the strings back, so the file is carved again. The date fields survive
  // it, and the month alone is then made wrong: 12 is one past December.
  carve_line_string(fields(), kFileItem, "/a", 2);
  fields().month = 12;
  process_fields(Format{}.levels);
  expect_corrupt("Corrupt date or time");
}

TEST_F(ProcessLine, AFileWithAPrefixTooLongForABlockIsCorrupt) {
  std::string prefix(100, 'p');
  entry_.prefix = prefix.data();
  entry_.prefix_len = 100;
  // The file is kPoolBlockSize - 59 characters long and fits a block by itself. With the 100 of
  // the prefix it comes to 41 more than a block.
  std::string file = "/" + std::string(kPoolBlockSize - 60, 'f');
  process(Line{file.c_str(), "-", 200, 1});
  expect_corrupt("Filename too long");
}

TEST_F(ProcessLine, WithoutAStatusTheFileDecides) {
  Format no_status;
  // With no status in the format, a file that is used makes the line a success. Once its level
  // drops to 1, the line counts as having no status.
  no_status.levels[6] = 0;
  process(Line{"/a.html", "-", 0, 1}, no_status);
  EXPECT_EQ(counts(), only({kSuccessful, kSuccessful7}));
  entry_ = LogfileEntry{};
  no_status.levels[kFileItem] = 1;
  process(Line{"/a.html", "-", 0, 1}, no_status);
  EXPECT_EQ(counts(), only({kNoStatus, kNoStatus7}));
  // A format without files counts its lines all the same.
  entry_ = LogfileEntry{};
  Format no_file;
  no_file.levels[kFileItem] = 0;
  process(Line{"", "-", 200, 1}, no_file);
  EXPECT_EQ(entry_.counts[kSuccessful], 1u);
}

// The engine entry names q, so hl is passed over. The plus sign becomes a space and the case is
// lowered, giving the term "cheap flights".
const char* kSearch = "http://www.engine.com/search?hl=en&q=Cheap+Flights";

TEST_F(ProcessLine, SearchTermsCountTheirLandingPagesByAge) {
  // Sorting by a seven-day criterion makes the age count: 128 for the last week, then half as much
  // for each of the next two weeks tried here.
  s_->rep.sortby[generic_index(kSearchQueryReport)] = kSortRequests7;
  assoc_add_key(SearchAssoc, "cheap flights");
  for (int i = 0; i < 3; ++i) process(Line{"/a", kSearch, 200, 1});
  process(Line{"/b", kSearch, 200, 1});
  process(Line{"/b", kSearch, 200, 15});
  process(Line{"/b", kSearch, 301, 20});
  // Eight weeks and more before the end count nothing; so do failures.
  process(Line{"/c", kSearch, 200, 60});
  process(Line{"/d", kSearch, 404, 1});
  // /a has three lines of 128, which is 384. /b has one of 128 and two in the third week, days 15
  // and 20, of 32 each; the redirected one counts like a success.
  Targets expected = {{"/a", 384}, {"/b", 128 + 32 + 32}};
  EXPECT_EQ(targets_of(SearchAssoc["cheap flights"]), expected);
  EXPECT_EQ(entry_.counts[kFailed], 1u);

  // Sorted by plain requests, every line weighs 64 whatever its age.
  s_->rep.sortby[generic_index(kSearchQueryReport)] = kSortRequests;
  assoc_clear(SearchAssoc);
  // Clearing drops the keys as well as the counts, so the term has to be listed again.
  assoc_add_key(SearchAssoc, "cheap flights");
  for (int days : {1, 15, 60, 400}) process(Line{"/a", kSearch, 200, days});
  // Four lines of 64 each.
  EXPECT_EQ(SearchAssoc["cheap flights"].count_of("/a"), 256u);
}

TEST_F(ProcessLine, SearchTermsAndLandingPagesInCanonicalForm) {
  char suffix[] = "index.html";
  s_->dirsuffix = suffix;
  // The length must agree with the text: index.html has ten characters. This suffix is what turns
  // /docs/index.html into /docs/.
  s_->dirsuffix_len = 10;
  assoc_add_key(SearchAssoc, "new york");
  assoc_add_key(SearchAssoc, "listed");
  struct Case {
    const char* referrer;
    const char* file;
  } cases[] = {
      {"http://www.engine.com/s?q=%22New+York%22", "/docs/index.html"},
      {"http://www.engine.com/s?q=new%2Byork", "/docs/"},
      {"http://www.engine.com/s?q=new+york#frag", "/docs/./index.html"},
      {"http://www.engine.com/s?q=new+york", "/my%20page.html"},
      // An encoded slash stays on the site: canonical, the slashes collapse.
      {"http://www.engine.com/s?q=new+york", "/%2F/evil.example/"},
      // Requests naming a place of their own, or that a browser could read
      // as one, are no landing pages.
      {"http://www.engine.com/s?q=NEW++YORK", "//other.host/x"},
      {"http://www.engine.com/s?q=new+york", "\\\\evil.example\\x"},
      {"http://www.engine.com/s?q=new+york", "http://evil.example/x"},
      {"http://www.engine.com/s?q=new+york", "javascript:alert(1)"},
      {"http://www.engine.com/s?q=new+york", "@evil.example/x"},
      {"http://www.engine.com/s?q=new+york", ".evil.example/x"},
      {"http://www.engine.com/s?q=new+york", "/\t/evil.example/"},
      {"http://www.engine.com/s?q=new+york", "/a\x7f"},
      // Not counted: another engine, no words, an unlisted term, a term that
      // cleans to nothing.
      {"http://elsewhere.com/s?q=new+york", "/no"},
      {"http://www.engine.com/s?q=", "/no"},
      {"http://www.engine.com/s?q=new", "/no"},
      {"http://www.engine.com/s?q=%2B%2C", "/no"},
  };
  // Terms are cleaned before they are looked up: quotes and plus signs go, the case is lowered and
  // a fragment after # is cut, so several spellings meet under "new york".
  for (const Case& c : cases) process(Line{c.file, c.referrer, 200, 1});
  // The first three rows all reduce to /docs/, at 64 a line because the sort in force ignores age.
  Targets expected = {{"/docs/", 64 * 3}, {"/evil.example/", 64}, {"/my page.html", 64}};
  EXPECT_EQ(targets_of(SearchAssoc["new york"]), expected);
  // The key is there but no row searches for it, and a term such as "new" does not count towards a
  // longer key.
  EXPECT_TRUE(SearchAssoc["listed"].empty());
}

TEST_F(ProcessLine, TheReferrerListDecidesOnlyOnTheSearchPath) {
  assoc_add_key(SearchAssoc, "x");
  // The alias is applied before the exclude is tested. The referrer matches the exclude under its
  // new name, not its old one.
  alias(&s_->item_alias[kReferrerItem], "http://www.engine.com/*", "http://blocked/$1");
  include(&s_->item_include[kReferrerItem], "REFEXCLUDE", "http://blocked/*", false);
  struct Case {
    const char* what;
    const char* referrer;
    bool search_on;
    Counts expected;
  } cases[] = {
      {"aliased then excluded", "http://www.engine.com/s?q=x", true, only({kUnwantedLines})},
      {"no query string", "http://www.engine.com/s", true, only({kSuccessful, kSuccessful7})},
      {"report off", "http://www.engine.com/s?q=x", false, only({kSuccessful, kSuccessful7})},
  };
  for (const Case& c : cases) {
    entry_ = LogfileEntry{};
    // With the report off, or with no query string, the referrer is not put to its list, so a line
    // it would exclude counts as a success.
    s_->rep.report_on[kSearchQueryReport] = c.search_on;
    process(Line{"/a.gif", c.referrer, 200, 1});
    EXPECT_EQ(counts(), c.expected) << c.what;
  }
  EXPECT_TRUE(SearchAssoc["x"].empty());
}

TEST_F(ProcessLine, ReferrerQueryStringsRemovedNeverReachTheSearchPath) {
  assoc_add_key(SearchAssoc, "x");
  // The query string is removed before the search arguments are looked for, so no term is found,
  // yet the request still counts.
  include(&s_->refargs_include, "REFARGSEXCLUDE", "*", false);
  process(Line{"/a", "http://www.engine.com/s?q=x", 200, 1});
  EXPECT_TRUE(SearchAssoc["x"].empty());
  EXPECT_EQ(entry_.counts[kSuccessful], 1u);
}

TEST_F(ProcessLine, UndatedLinesNeverCountWhenTheAgeIsUsed) {
  assoc_add_key(SearchAssoc, "x");
  Format no_dates;
  no_dates.levels[11] = 0;
  // A seven-day criterion needs the line's age, and a line without a date has none, so it adds
  // nothing. Under the plain criterion below it weighs the usual 64.
  s_->rep.sortby[generic_index(kSearchQueryReport)] = kSortPages7;
  process(Line{"/a", "http://www.engine.com/s?q=x", 200, 1}, no_dates);
  EXPECT_TRUE(SearchAssoc["x"].empty());
  s_->rep.sortby[generic_index(kSearchQueryReport)] = kSortPages;
  process(Line{"/a", "http://www.engine.com/s?q=x", 200, 1}, no_dates);
  EXPECT_EQ(SearchAssoc["x"].count_of("/a"), 64u);
}

TEST_F(ProcessLine, FailedFilesCountTheirReferringPages) {
  // With folding on, the file would be lowered and miss the key with capitals in it.
  s_->case_insensitive = 0;
  alias(&s_->item_alias[kFileItem], "/old/*", "/new/$1");
  alias(&s_->item_alias[kReferrerItem], "http://mirror/*", "http://site/$1");
  assoc_add_key(FailAssoc, "/docs/My File.pdf");
  assoc_add_key(FailAssoc, "/new/gone.html");
  struct Case {
    const char* file;
    const char* referrer;
    int32_t status;
  } cases[] = {
      {"/docs/My%20File.pdf", "HTTP://Site.COM:80/links.html", 404},
      {"/docs/My File.pdf", "http://site.com/links.html#x", 410},
      {"/old/gone.html", "http://mirror/page", 404},
      // Not counted: no referrer, no http, https or ftp address, success,
      // an unlisted file.
      {"/docs/My%20File.pdf", "", 404},
      {"/docs/My%20File.pdf", "not an address", 404},
      {"/docs/My%20File.pdf", "javascript:alert(1)", 404},
      {"/docs/My%20File.pdf", "http://user@evil.example/", 404},
      {"/docs/My%20File.pdf", "-", 404},
      {"/docs/My%20File.pdf", "\"-\"", 404},
      {"/docs/My%20File.pdf", "http://site.com/other", 200},
      {"/docs/unlisted", "http://site.com/other", 404},
  };
  for (const Case& c : cases) process(Line{c.file, c.referrer, c.status, 1});
  // The first two rows name the same page once scheme and host are lowered, port 80 is dropped and
  // the fragment is cut, so it has 64 + 64.
  Targets expected = {{"http://site.com/links.html", 128}};
  EXPECT_EQ(targets_of(FailAssoc["/docs/My File.pdf"]), expected);
  Targets aliased = {{"http://site/page", 64}};
  EXPECT_EQ(targets_of(FailAssoc["/new/gone.html"]), aliased);
  // Ten of the eleven rows are failures; those that give no referring page still count here.
  EXPECT_EQ(entry_.counts[kFailed], 10u);

  s_->rep.report_on[kFailureReport] = 0;
  process(Line{"/old/gone.html", "http://mirror/page", 404, 1});
  // The same line again with the report off must leave the earlier 64 as it was.
  EXPECT_EQ(targets_of(FailAssoc["/new/gone.html"]), aliased);
}

TEST_F(ProcessLine, FailureWeightsFollowTheFailureSortCriterion) {
  assoc_add_key(FailAssoc, "/f");
  // The failure report has a sort criterion of its own; this one uses the age, whatever the search
  // report is sorted by.
  s_->rep.sortby[generic_index(kFailureReport)] = kSortBytes7;
  for (int days : {1, 8, 15, 60}) process(Line{"/f", "http://r/", 404, days});
  // Days 1, 8 and 15 fall in the first, second and third week; day 60 is too old to add anything.
  EXPECT_EQ(FailAssoc["/f"].count_of("http://r/"), 128u + 64 + 32);
}

TEST_F(ProcessLine, AQueryFieldIsNeverLeftForTheLinesOfAnotherFormat) {
  s_->case_insensitive = 0;
  assoc_add_key(FailAssoc, "/a?x=1");
  assoc_add_key(FailAssoc, "/b");
  Format format;
  auto line = [&](const char* file) {
    for (int k : {kVirtualHost, kReferrerItem, kHostItem}) carve_line_string(fields(), k, "-", 1);
    // Replaces the dash just carved, since a dash is not a page that could be counted.
    carve_line_string(fields(), kReferrerItem, "http://r/", 9);
    carve_line_string(fields(), kFileItem, file, std::strlen(file));
    fields().status = 404;
    process_fields(format.levels);
  };
  // A format with a separate query field, then one without: the parsers of
  // the second never touch the field.
  clear_line_values(fields());
  // The date is set once and serves both lines, because giving back the strings does not touch it.
  CalendarDay day = date_parts_of_day(s_->window.week_to / 1440 - 1);
  fields().year = static_cast<int32_t>(day.year);
  fields().month = static_cast<int32_t>(day.month);
  fields().day = static_cast<int32_t>(day.day);
  // Carved for the first line alone. Were it still there for the second, that file would become
  // /b?x=1 and miss its key.
  carve_line_string(fields(), kQueryString, "x=1", 3);
  line("/a");
  line("/b");
  EXPECT_EQ(FailAssoc["/a?x=1"].count_of("http://r/"), 64u);
  EXPECT_EQ(FailAssoc["/b"].count_of("http://r/"), 64u);
}

TEST_F(ProcessLine, MemoryStaysFlatOverManyLines) {
  assoc_add_key(SearchAssoc, "cheap flights");
  assoc_add_key(FailAssoc, "/f");
  // Counts the blocks a pool has chained up, which is how growth would show.
  auto blocks = [](const MemPool& pool) {
    int n = 0;
    for (const PoolBlock* b = pool.blocks; b != nullptr; b = b->next) ++n;
    return n;
  };
  // A file of 2001 characters uses up blocks quickly, so strings that were not given back would
  // soon show.
  std::string file = "/" + std::string(2000, 'f');
  // These rounds bring the pools to their working size. The block counts are taken after them, and
  // the 5000 rounds that follow must not add a block to any kind.
  for (int i = 0; i < 200; ++i) {
    process(Line{file.c_str(), kSearch, 200, 1});
    process(Line{"/f", "http://r/", 404, 1});
  }
  int before[kItemKinds];
  for (int k = 0; k < kItemKinds; ++k) before[k] = blocks(fields().pools[k]);
  for (int i = 0; i < 5000; ++i) {
    process(Line{file.c_str(), kSearch, 200, 1});
    process(Line{"/f", "http://r/", 404, 1});
  }
  for (int k = 0; k < kItemKinds; ++k) EXPECT_EQ(blocks(fields().pools[k]), before[k]) << "kind " << k;
}

// ---- The names a line is counted under ----

TEST_F(ProcessLine, TheFileIsFoldedPrefixedAndGivenItsQueryString) {
  const struct {
    const char* what;
    const char* file;
    bool fold;
    const char* prefix;
    int32_t vhost_pos;
    const char* vhost;  // the line's virtual host ("" for none)
    // Joined to the file with one question mark, whether or not it brings its own. It is ignored
    // when it is "-" or the file already has a query string.
    const char* query;  // the line's query field, or null
    // Tested against the file without its query string: /a removes the arguments of /a?x=1 and
    // leaves those of /b?x=1.
    const char* args_exclude;  // an ARGSEXCLUDE pattern, or null
    const char* prepared;      // null: corrupt, a prefix's %v with no virtual host
  } cases[] = {
      {"fold before ?", "/Dir/File.HTML?Q=Up", true, nullptr, -1, "", nullptr, nullptr, "/dir/file.html?Q=Up"},
      {"fold, bytes above ASCII kept", "/AZaz@[`{\xc0\xc9\xdaMIXED/Case?Q", true, nullptr, -1, "", nullptr, nullptr,
       "/azaz@[`{\xc0\xc9\xdamixed/case?Q"},
      {"no fold", "/Dir?Q", false, nullptr, -1, "", nullptr, nullptr, "/Dir?Q"},
      {"query dropped", "/a?x=1", false, nullptr, -1, "", nullptr, "*", "/a"},
      {"query of one name dropped", "/a?x=1", false, nullptr, -1, "", nullptr, "/a", "/a"},
      {"query of another kept", "/b?x=1", false, nullptr, -1, "", nullptr, "/a", "/b?x=1"},
      {"? first is no query", "?x", false, nullptr, -1, "", nullptr, "*", "?x"},
      {"plain prefix", "/a", false, "/site", -1, "", nullptr, nullptr, "/site/a"},
      {"%v prefix", "/a", false, "http://%v/x", 7, "www.v.com", nullptr, nullptr, "http://www.v.com/x/a"},
      {"%v without host", "/a", false, "%v", 0, "", nullptr, nullptr, nullptr},
      {"query field appended", "/a", false, nullptr, -1, "", "?x=1", nullptr, "/a?x=1"},
      {"query field without ?", "/a", false, nullptr, -1, "", "x=1", nullptr, "/a?x=1"},
      {"query field excluded", "/a", false, nullptr, -1, "", "x=1", "*", "/a"},
      {"query field with own ?", "/a?y", false, nullptr, -1, "", "x=1", nullptr, "/a?y"},
      {"query field -", "/a?y", false, nullptr, -1, "", "-", nullptr, "/a?y"},
  };
  for (const auto& c : cases) {
    entry_ = LogfileEntry{};
    std::string prefix = c.prefix != nullptr ? c.prefix : "";
    // The entry points into the local string, which therefore has to last until the line is
    // processed.
    entry_.prefix = c.prefix != nullptr ? prefix.data() : nullptr;
    entry_.prefix_len = static_cast<uint32_t>(prefix.size());
    entry_.vhost_pos = c.vhost_pos;
    s_->case_insensitive = c.fold ? 1 : 0;
    // Dropped for each case, or an exclude from an earlier row would still remove query strings.
    s_->args_include = nullptr;
    if (c.args_exclude != nullptr) include(&s_->args_include, "ARGSEXCLUDE", c.args_exclude, false);
    // A failed request reads its file (for the Failure Report); a line
    // that nothing reads the file of leaves it as it came.
    fill(Line{c.file, "-", 404, 1, c.vhost});
    if (c.query != nullptr) set_string(kQueryString, c.query);
    std::string file = processed_string(kFileItem);
    if (c.prepared == nullptr) {
      expect_corrupt("%v in file prefix but no VHOST in line");
    } else {
      EXPECT_EQ(verdict_.verdict, Verdict::kCounted) << c.what;
      EXPECT_EQ(file, c.prepared) << c.what;
    }
  }
}

// Only what reads the file prepares it: a successful request with no file
// list is counted with its file as it came; a failed one, which the
// Failure Report reads, has it folded. A prefix that may make a line
// corrupt is put in front on every line all the same.
TEST_F(ProcessLine, TheFileIsPreparedOnlyForWhatReadsIt) {
  s_->case_insensitive = 1;
  fill(Line{"/Dir/A.html", "-", 200, 1});
  EXPECT_EQ(processed_string(kFileItem), "/Dir/A.html");
  fill(Line{"/Dir/A.html", "-", 404, 1});
  EXPECT_EQ(processed_string(kFileItem), "/dir/a.html");
  // The pattern lets every file in. It is there because a list has to read the file, so the name
  // is now folded for a successful request too.
  include(&s_->item_include[kFileItem], "FILEINCLUDE", "*", true);
  fill(Line{"/Dir/A.html", "-", 200, 1});
  EXPECT_EQ(processed_string(kFileItem), "/dir/a.html");

  std::string prefix = "%v";
  entry_ = LogfileEntry{};
  entry_.prefix = prefix.data();
  entry_.prefix_len = 2;
  entry_.vhost_pos = 0;
  fill(Line{"/a.html", "-", 200, 1});
  // The name is of no interest here: the verdict alone shows that the prefix was handled, although
  // nothing reads the file of a successful request.
  processed_string(kFileItem);
  expect_corrupt("%v in file prefix but no VHOST in line");
}

TEST_F(ProcessLine, APrefixedFileMovesToAFreshBlockButNeverPastOne) {
  std::string prefix(200, 'p');
  entry_.prefix = prefix.data();
  entry_.prefix_len = 200;
  // The file is its pool's latest carve, too near the block's end for the
  // prefix to be put in front where it stands.
  fill(Line{"/abc"});
  // Leaves less than 100 bytes in the block: room for /abc, but not for the 204 characters it
  // becomes with its prefix.
  pool_carve(fields().pools[kFileItem], kPoolBlockSize - 100);
  set_string(kFileItem, "/abc");
  EXPECT_EQ(processed_string(kFileItem), prefix + "/abc");
  EXPECT_EQ(verdict_.verdict, Verdict::kCounted);

  // No block holds a file this long and the prefix, or the query field.
  std::string big(kPoolBlockSize - 100, 'b');
  entry_ = LogfileEntry{};
  entry_.prefix = prefix.data();
  entry_.prefix_len = 200;
  fill(Line{big.c_str()});
  processed_string(kFileItem);
  expect_corrupt("Filename too long");
  // A fresh entry has no prefix, so the second refusal comes from the query field alone.
  entry_ = LogfileEntry{};
  fill(Line{big.c_str()});
  set_string(kQueryString, std::string(200, 'q'));
  processed_string(kFileItem);
  expect_corrupt("Filename too long");
}

TEST_F(ProcessLine, TheSecondaryHostStandsInForAnEmptyOrDashHost) {
  const struct {
    const char* host;
    const char* secondary;  // null: the format has none
    const char* result;
  } cases[] = {
      {"", "sec", "sec"}, {"-", "sec", "sec"}, {"h", "sec", "h"}, {"-", "-", "-"}, {"", "", ""}, {"-", nullptr, "-"},
  };
  for (const auto& c : cases) {
    Line line;
    line.host = c.host;
    fill(line);
    if (c.secondary != nullptr) set_string(kSecondaryHostString, c.secondary);
    EXPECT_EQ(processed_string(kHostItem), c.result) << c.host << " / " << (c.secondary ? c.secondary : "(none)");
  }
}

}  // namespace
