#include "config/list_handlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "process/alias_list.h"
#include "process/include_list.h"
#include "process/item_trees.h"
#include "records/logfile_entry.h"
#include "records/run_values.h"
#include "test_support.h"
#include "tree_listing.h"

namespace {

char kAllClasses[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

class ListHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_owned_string(&g_diag.warning_classes, kAllClasses);
    s_ = &fresh_settings();
    fresh_errors();
    g_run.current_formats = &formats_;
    // Each test is a configuration source of its own after the defaults.
    g_run.lists_reset_pending = true;
  }

  // Only one capture may be live: starting one closes the stream of another.
  void fresh_errors() {
    errors_.reset();
    errors_ = std::make_unique<UnwrappedErrors>();
  }

  // One command as a configuration line gives it: the count of arguments,
  // 3 meaning more than two.
  void run(CommandHandler handler, void* target, const char* keyword, std::vector<std::string> args) {
    // Kept in a member so that the pointers handed to the handler stay valid until the next run.
    args_ = std::move(args);
    char* a1 = args_.size() > 0 ? args_[0].data() : nullptr;
    char* a2 = args_.size() > 1 ? args_[1].data() : nullptr;
    // A third argument shows up only in the count, never as a pointer, which is why the warnings
    // about too many arguments quote the line no further than the second.
    handler(*s_, target, keyword, a1, a2, static_cast<int>(args_.size()));
  }

  std::string errors() { return errors_->text(); }

  static std::vector<std::string> names(const LogfileEntry* list) {
    std::vector<std::string> out;
    for (; list != nullptr; list = list->next) out.push_back(list->name);
    return out;
  }

  Settings* s_ = nullptr;
  std::unique_ptr<UnwrappedErrors> errors_;
  std::vector<std::string> args_;
  LogFormat formats_{};
};

std::string warning_c(const std::string& text, const std::string& line) {
  return "quorix: Warning C: " + text + ":\n  " + line + "\n";
}
std::string too_few(const std::string& line) {
  return warning_c("Not enough arguments for configuration command: ignoring it", line);
}
std::string too_many(const std::string& line) {
  return warning_c("Too many arguments for configuration command: ignoring end of line starting", line);
}
std::string bad(const std::string& line) {
  return warning_c("Bad argument in configuration command: ignoring it", line);
}

std::vector<std::string> strings(const StringEntry* list) {
  std::vector<std::string> out;
  for (; list != nullptr; list = list->next) out.push_back(list->text);
  return out;
}

std::vector<std::pair<std::string, std::string>> pairs(const PairEntry* list) {
  std::vector<std::pair<std::string, std::string>> out;
  for (; list != nullptr; list = list->next) out.emplace_back(list->first, list->second);
  return out;
}

// ---- Sub-item patterns, SUBORG and the pair lists ----

TEST_F(ListHandlersTest, SubItemPatternsMakeTheTreeAndAccumulate) {
  TreeSpec* tree = tree_spec_new(directory_cutter);
  run(handle_subitems, &tree, "SUBDIR", {",,,"});
  // Commas alone name no pattern, so the tree gets no table and the command is reported as bad.
  EXPECT_EQ(tree->table, nullptr);
  run(handle_subitems, &tree, "SUBDIR", {"/a/*,,/b/*"});
  run(handle_subitems, &tree, "SUBDIR", {"/c/*", "extra"});
  run(handle_subitems, &tree, "SUBDIR", {});
  // Each pattern yields two nodes, the directory and a * below it; the empty piece between the two
  // commas is skipped.
  EXPECT_EQ(tree_paths(tree->table),
            (std::vector<std::string>{"{/a}", "{/a}|{*}", "{/b}", "{/b}|{*}", "{/c}", "{/c}|{*}"}));
  EXPECT_EQ(errors(), kBanner + bad("SUBDIR ,,,") + kHelp + too_many("SUBDIR /c/* extra") + too_few("SUBDIR"));
}

TEST_F(ListHandlersTest, SuborgAppendsEachPiece) {
  StringEntry* list = nullptr;
  run(handle_suborg, &list, "SUBORG", {"*.ac.uk,*.co.uk"});
  run(handle_suborg, &list, "SUBORG", {"*.gov"});
  run(handle_suborg, &list, "SUBORG", {""});
  EXPECT_EQ(strings(list), (std::vector<std::string>{"*.ac.uk", "*.co.uk", "*.gov"}));
  EXPECT_EQ(errors(), kBanner + bad("SUBORG ") + kHelp);
}

TEST_F(ListHandlersTest, UncompressSharesOneCommandAmongPatterns) {
  PairEntry* list = nullptr;
  run(handle_uncompress, &list, "UNCOMPRESS", {"*.gz,*.Z", "gzip -cd"});
  run(handle_uncompress, &list, "UNCOMPRESS", {"*.bz2", "bzip2 -cd", "x"});
  EXPECT_EQ(pairs(list), (std::vector<std::pair<std::string, std::string>>{
                             {"*.gz", "gzip -cd"}, {"*.Z", "gzip -cd"}, {"*.bz2", "bzip2 -cd"}}));
  run(handle_uncompress, &list, "UNCOMPRESS", {"*.*.*", "un*"});
  run(handle_uncompress, &list, "UNCOMPRESS", {",,", "gzip -cd"});
  run(handle_uncompress, &list, "UNCOMPRESS", {"*.zip"});
  run(handle_uncompress, &list, "UNCOMPRESS", {});
  EXPECT_EQ(pairs(list).size(), 3u);
  run(handle_uncompress, &list, "UNCOMPRESS", {"NONE"});
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(errors(), kBanner + too_many("UNCOMPRESS *.bz2 \"bzip2 -cd\"") + kHelp +
                          bad("UNCOMPRESS *.*.* un*") +
                          bad("UNCOMPRESS ,, \"gzip -cd\"") + too_few("UNCOMPRESS *.zip") + too_few("UNCOMPRESS"));
}

TEST_F(ListHandlersTest, SearchEngineHasOneEntryPerArgumentName) {
  PairEntry* list = nullptr;
  run(handle_searchengine, &list, "SEARCHENGINE", {"*google.*/*", "q,as_q"});
  EXPECT_EQ(pairs(list), (std::vector<std::pair<std::string, std::string>>{{"*google.*/*", "q"},
                                                                            {"*google.*/*", "as_q"}}));
  // One argument alone is a bad argument for this handler, where UNCOMPRESS calls it too few.
  run(handle_searchengine, &list, "SEARCHENGINE", {"*yahoo.*"});
  run(handle_searchengine, &list, "INTSEARCHENGINE", {});
  run(handle_searchengine, &list, "SEARCHENGINE", {"*x*", ",,"});
  EXPECT_EQ(pairs(list).size(), 2u);
  // The word is recognised in lower case and without a second argument, so it is no error here.
  run(handle_searchengine, &list, "SEARCHENGINE", {"none"});
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(errors(), kBanner + bad("SEARCHENGINE *yahoo.*") + kHelp + too_few("INTSEARCHENGINE") +
                          bad("SEARCHENGINE *x* ,,"));
}

TEST_F(ListHandlersTest, DomainLevelsGoToTheListOfTheirFirstTwoLetters) {
  PairEntry** chains = g_run.dom_levels;
  run(handle_domlevel, chains, "DOMLEVEL", {"uk", "3"});
  // Only the first two letters choose the chain, so ukx joins uk.
  run(handle_domlevel, chains, "DOMLEVEL", {"ukx", "2"});
  run(handle_domlevel, chains, "DOMLEVEL", {"no", "2"});
  run(handle_domlevel, chains, "DOMLEVEL", {"1x", "2"});
  run(handle_domlevel, chains, "DOMLEVEL", {"UK", "2"});
  // 530 is 20 * 26 + 10, from u and k counted from zero. Entry 676, which is 26 * 26, takes what
  // does not begin with two lower-case letters: 1x, UK and the empty string.
  EXPECT_EQ(dom_level_chain("uk"), 20 * 26 + 10);
  EXPECT_EQ(pairs(chains[530]), (std::vector<std::pair<std::string, std::string>>{{"uk", "3"}, {"ukx", "2"}}));
  EXPECT_EQ(pairs(chains[676]), (std::vector<std::pair<std::string, std::string>>{{"1x", "2"}, {"UK", "2"}}));
  // The word itself picks the chain: its first two letters are "no", 13 * 26 + 14 = 352, so that
  // chain is emptied and 530 keeps its entries.
  run(handle_domlevel, chains, "DOMLEVEL", {"none"});
  EXPECT_EQ(chains[dom_level_chain("no")], nullptr);
  EXPECT_NE(chains[530], nullptr);
  EXPECT_EQ(dom_level_chain(""), 676);
  run(handle_domlevel, chains, "DOMLEVEL", {});
  EXPECT_EQ(errors(), kBanner + too_few("DOMLEVEL") + kHelp);
}

// ---- Include, exclude and alias ----

TEST_F(ListHandlersTest, IncludeHandlersStripAsTheirListsNeed) {
  IncludeEntry* types = nullptr;
  run(handle_include_dot, &types, "TYPEINCLUDE", {".gif,.jpg"});
  ASSERT_NE(types, nullptr);
  // Include lists grow at the front: .jpg came last and stands first. This handler drops the
  // leading dot.
  EXPECT_STREQ(types->pattern, "jpg");
  EXPECT_STREQ(types->next->pattern, "gif");
  IncludeEntry* dirs = nullptr;
  run(handle_include_slash, &dirs, "DIRINCLUDE", {"/images/"});
  // The slash handler drops the trailing slash, and the entry has the wildcard type although it
  // contains no star.
  EXPECT_STREQ(dirs->pattern, "/images");
  EXPECT_EQ(dirs->type, kIncludeWildcard);
  IncludeEntry* files = nullptr;
  // The same text goes through three handlers to set them apart: the first keeps .x/ whole, the
  // second drops the leading dot, the third the trailing slash.
  run(handle_exclude, &files, "FILEEXCLUDE", {".x/"});
  run(handle_exclude_dot, &files, "DOMEXCLUDE", {".x/"});
  run(handle_exclude_slash, &files, "REFSITEEXCLUDE", {".x/"});
  // An argument marked REGEXP: is not split at its comma, since the comma can be part of the
  // expression.
  run(handle_include, &files, "FILEINCLUDE", {"REGEXP:a,b"});
  ASSERT_NE(files, nullptr);
  EXPECT_STREQ(files->pattern, "REGEXP:a,b");
  EXPECT_EQ(files->type, kIncludeRegex);
  EXPECT_STREQ(files->next->pattern, ".x");
  EXPECT_STREQ(files->next->next->pattern, "x/");
  EXPECT_STREQ(files->next->next->next->pattern, ".x/");
  EXPECT_EQ(files->next->type, kExcludeWildcard);
  EXPECT_EQ(errors(), "");
}

TEST_F(ListHandlersTest, AliasHandlerBuildsAndRefuses) {
  AliasEntry* list = nullptr;
  run(handle_alias, &list, "FILEALIAS", {"/old/*", "/new/$1"});
  // The left side has one star, so $1 exists and $2 does not; the alias is refused and the list
  // keeps its single entry.
  run(handle_alias, &list, "REQOUTPUTALIAS", {"/a/*", "/b/$2"});
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->next, nullptr);
  run(handle_alias, &list, "FILEALIAS", {"none"});
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(errors(), kBanner + bad("REQOUTPUTALIAS /a/* /b/$2") +
                          "quorix: ...cont..:   (More substitutions on RHS than *'s on LHS)\n" + kHelp);
}

// ---- Status codes ----

class StatusTest : public ListHandlersTest {
 protected:
  void SetUp() override {
    ListHandlersTest::SetUp();
    reset_table();
  }

  void reset_table() {
    // This fill also covers entry 0, which is no status code but remembers the kind of the first
    // command, so that entry has to be reset after it.
    std::fill(table_, table_ + 100, kStatusExcluded);
    std::fill(table_ + 100, table_ + kStatusCodes, kStatusUnset);
    table_[0] = kStatusUnset;
  }

  // The codes from..to that hold `value`, and no neighbour outside them.
  void expect_range(int from, int to, uint8_t value) {
    for (int code = from; code <= to; ++code) ASSERT_EQ(table_[code], value) << code;
    // Entry 99 is excluded from the start, so a range beginning at 100 has no meaningful lower
    // neighbour.
    if (from > 100) {
      EXPECT_NE(table_[from - 1], value) << from - 1;
    }
    if (to < 599) {
      EXPECT_NE(table_[to + 1], value) << to + 1;
    }
  }

  uint8_t table_[kStatusCodes + 1];
};

TEST_F(StatusTest, FirstCommandIsRememberedAndRangesAreMarked) {
  run(handle_statusexclude, table_, "STATUSEXCLUDE", {"404"});
  run(handle_statusinclude, table_, "STATUSINCLUDE", {"200-299"});
  EXPECT_EQ(table_[0], kStatusExcluded);
  expect_range(404, 404, kStatusExcluded);
  expect_range(200, 299, kStatusIncluded);
  EXPECT_EQ(table_[99], kStatusExcluded);
  EXPECT_EQ(errors(), "");
}

TEST_F(StatusTest, EveryRangeForm) {
  struct Form {
    const char* arg;
    int from;
    int to;
  };
  // An open end runs to the limit of the codes: 300- ends at 599 and -250 starts at 100.
  const Form kForms[] = {
      {"300-", 300, 599}, {"*", 100, 599}, {"-250", 100, 250}, {"404", 404, 404},
      {"100-100", 100, 100}, {"599", 599, 599}, {"301-302", 301, 302},
  };
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.arg);
    reset_table();
    run(handle_statusinclude, table_, "STATUSINCLUDE", {f.arg});
    EXPECT_EQ(table_[0], kStatusIncluded);
    expect_range(f.from, f.to, kStatusIncluded);
    EXPECT_EQ(errors(), "");
  }
}

TEST_F(StatusTest, MalformedRangesAreBadAndChangeNothing) {
  // Refused are codes outside 100 to 599, descending ranges, signs, spaces, trailing characters
  // and a number too large for an integer. In a range both ends must be valid: 200-600 does not
  // mark 200 to 599.
  const char* kBad[] = {"99", "600", "-", "-99", "-600", "300-200", "200-600", "200x", "200-3x0", "2000",
                        "+200", " 200", "a", "", "**", "-x", "200--300", "99999999999999999999"};
  for (const char* arg : kBad) {
    SCOPED_TRACE(arg);
    reset_table();
    // Without a new capture the search below would find the message of an earlier argument.
    fresh_errors();
    run(handle_statusinclude, table_, "STATUSINCLUDE", {arg});
    EXPECT_EQ(table_[0], kStatusUnset);
    for (int code = 100; code < kStatusCodes; ++code) ASSERT_EQ(table_[code], kStatusUnset) << code;
    EXPECT_NE(errors().find("Bad argument in configuration command: ignoring it"), std::string::npos);
  }
}

TEST_F(StatusTest, CommaListsAndArgumentCounts) {
  // Good pieces take effect and the bad one is reported by itself; the empty piece is passed over
  // without a warning.
  run(handle_statusexclude, table_, "STATUSEXCLUDE", {"301,404-405,,600"});
  expect_range(301, 301, kStatusExcluded);
  expect_range(404, 405, kStatusExcluded);
  run(handle_statusinclude, table_, "STATUSINCLUDE", {",,"});
  run(handle_statusinclude, table_, "STATUSINCLUDE", {"200", "201"});
  run(handle_statusinclude, table_, "STATUSINCLUDE", {});
  expect_range(200, 200, kStatusIncluded);
  EXPECT_EQ(table_[0], kStatusExcluded);
  EXPECT_EQ(errors(), kBanner + bad("STATUSEXCLUDE 600") + kHelp + bad("STATUSINCLUDE ,,") +
                          too_many("STATUSINCLUDE 200 201") + too_few("STATUSINCLUDE"));
}

// ---- Logfiles and cache files ----

TEST_F(ListHandlersTest, LogfileListWithPrefixTakesTheCurrentFormatAndOffset) {
  g_run.logtimeoffset = -60;
  run(handle_logfile, nullptr, "LOGFILE", {"a.log,,b.log", "http://%v.example.com"});
  ASSERT_EQ(names(s_->logfiles), (std::vector<std::string>{"a.log", "b.log"}));
  for (const LogfileEntry* e = s_->logfiles; e != nullptr; e = e->next) {
    EXPECT_STREQ(e->prefix, "http://%v.example.com");
    EXPECT_EQ(e->prefix_len, 21u);
    EXPECT_EQ(e->vhost_pos, 7);
    EXPECT_EQ(e->formats, &formats_);
    EXPECT_EQ(e->time_offset, -60);
    EXPECT_EQ(e->counts[kCorruptLines], 0u);
    EXPECT_EQ(e->earliest, kNoUpperBound);
  }
  // A logfile sets this mark on the format it uses; a cache file leaves it alone, as a later test
  // shows.
  EXPECT_EQ(formats_.replace_on_next, 1);
  run(handle_logfile, nullptr, "LOGFILE", {"c.log", "/pre"});
  run(handle_logfile, nullptr, "LOGFILE", {"d.log"});
  EXPECT_EQ(names(s_->logfiles), (std::vector<std::string>{"a.log", "b.log", "c.log", "d.log"}));
  EXPECT_EQ(s_->logfiles->next->next->vhost_pos, -1);
  EXPECT_EQ(s_->logfiles->next->next->next->prefix, nullptr);
  EXPECT_EQ(errors(), "");
}

TEST_F(ListHandlersTest, FirstFileOfASourceReplacesEarlierSourcesFiles) {
  // With no reset pending, both old files are simply added; setting the flag below then stands for
  // the start of another source.
  g_run.lists_reset_pending = false;
  run(handle_logfile, nullptr, "LOGFILE", {"old.log"});
  run(handle_cachefile, nullptr, "CACHEFILE", {"old.cache"});
  g_run.lists_reset_pending = true;
  run(handle_logfile, nullptr, "LOGFILE", {"new.log"});
  EXPECT_EQ(names(s_->logfiles), std::vector<std::string>{"new.log"});
  // The first file of either kind empties both lists, not just its own, and clears the flag so
  // that later files of the same source are added.
  EXPECT_EQ(s_->cachefiles, nullptr);
  EXPECT_FALSE(g_run.lists_reset_pending);
  g_run.lists_reset_pending = true;
  run(handle_cachefile, nullptr, "CACHEFILE", {"new.cache"});
  EXPECT_EQ(s_->logfiles, nullptr);
  EXPECT_EQ(names(s_->cachefiles), std::vector<std::string>{"new.cache"});
}

TEST_F(ListHandlersTest, CacheFilesTakeTheFormatButLeaveItOpen) {
  run(handle_cachefile, nullptr, "CACHEFILE", {"a.cache,b.cache", "extra"});
  EXPECT_EQ(names(s_->cachefiles), (std::vector<std::string>{"a.cache", "b.cache"}));
  EXPECT_EQ(s_->cachefiles->formats, &formats_);
  EXPECT_EQ(s_->cachefiles->prefix, nullptr);
  EXPECT_EQ(s_->logfiles, nullptr);
  EXPECT_EQ(formats_.replace_on_next, 0);
  EXPECT_FALSE(g_run.cache_mode);
  run(handle_cachefile, nullptr, "CACHEFILE", {"NONE"});
  EXPECT_EQ(s_->cachefiles, nullptr);
  // Unlike NONE for logfiles, this keeps the current format.
  EXPECT_EQ(g_run.current_formats, &formats_);
  EXPECT_EQ(formats_.replace_on_next, 0);
  run(handle_cachefile, nullptr, "CACHEFILE", {});
  EXPECT_EQ(errors(), kBanner + too_many("CACHEFILE a.cache,b.cache extra") + kHelp + too_few("CACHEFILE"));
}

TEST_F(ListHandlersTest, LogfileNoneEmptiesTheListAndResetsTheFormat) {
  run(handle_logfile, nullptr, "LOGFILE", {"a.log"});
  run(handle_cachefile, nullptr, "CACHEFILE", {"a.cache"});
  run(handle_logfile, nullptr, "LOGFILE", {"None"});
  EXPECT_EQ(s_->logfiles, nullptr);
  EXPECT_EQ(names(s_->cachefiles), std::vector<std::string>{"a.cache"});
  ASSERT_NE(g_run.current_formats, nullptr);
  // A new format list takes the place of the old one, already marked for replacement; the cache
  // list is not touched.
  EXPECT_NE(g_run.current_formats, &formats_);
  EXPECT_EQ(g_run.current_formats->replace_on_next, 1);
}

TEST_F(ListHandlersTest, StandardInputKeepsItsName) {
  run(handle_logfile, nullptr, "LOGFILE", {"-"});
  run(handle_logfile, nullptr, "LOGFILE", {"StdIn"});
  EXPECT_EQ(names(s_->logfiles), (std::vector<std::string>{"-", "StdIn"}));
}

TEST_F(ListHandlersTest, WildcardsAddRegularFilesOnly) {
  std::string dir = scratch_dir();
  write_file(dir + "/a.log", "x");
  write_file(dir + "/b.log", "y");
  // A directory whose name matches the pattern, to be left out of the result.
  ASSERT_EQ(mkdir((dir + "/c.log").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  run(handle_logfile, nullptr, "LOGFILE", {dir + "/?.log", "/p"});
  std::vector<std::string> found = names(s_->logfiles);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{dir + "/a.log", dir + "/b.log"}));
  EXPECT_STREQ(s_->logfiles->prefix, "/p");
  // The one match is the directory sub, which gives the same warning as no match at all.
  run(handle_logfile, nullptr, "LOGFILE", {dir + "/s*"});
  run(handle_cachefile, nullptr, "CACHEFILE", {dir + "/*.cache"});
  EXPECT_EQ(names(s_->logfiles).size(), 2u);
  EXPECT_EQ(s_->cachefiles, nullptr);
  EXPECT_EQ(errors(), kBanner + "quorix: Warning F: Cannot find logfile " + dir + "/s*: ignoring it\n" + kHelp +
                          "quorix: Warning F: Cannot find cache file " + dir + "/*.cache: ignoring it\n");
}

// A search that fails for another reason than a missing directory says why.
TEST_F(ListHandlersTest, AWildcardSearchThatFailsGivesTheReason) {
  std::string dir = scratch_dir();
  // An ordinary file in the place of a directory makes the search fail with a system error, whose
  // text appears in the warning.
  write_file(dir + "/plain", "x");
  run(handle_logfile, nullptr, "LOGFILE", {dir + "/plain/*.log"});
  EXPECT_EQ(errors(), kBanner + "quorix: Warning F: Cannot find logfile " + dir +
                          "/plain/*.log: Not a directory: ignoring it\n" + kHelp);
}

TEST_F(ListHandlersTest, LogfileArgumentCounts) {
  run(handle_logfile, nullptr, "LOGFILE", {});
  run(handle_logfile, nullptr, "LOGFILE", {"a.log", "/p", "x"});
  run(handle_logfile, nullptr, "LOGFILE", {",,"});
  EXPECT_EQ(names(s_->logfiles), std::vector<std::string>{"a.log"});
  EXPECT_EQ(errors(), kBanner + too_few("LOGFILE") + kHelp + too_many("LOGFILE a.log /p") + bad("LOGFILE ,,"));
}

// ---- ERRFILE and CONFIGFILE ----

TEST_F(ListHandlersTest, ErrfileThatCannotBeOpenedChangesNothing) {
  // The directory does not exist, so opening fails; the second warning still reaches the capture,
  // which shows that the stream did not change.
  run(handle_errfile, nullptr, "ERRFILE", {"/nonexistent-dir/err.txt"});
  run(handle_errfile, nullptr, "ERRFILE", {});
  EXPECT_EQ(errors(), kBanner + "quorix: Warning F: Failed to open ERRFILE /nonexistent-dir/err.txt: ignoring it\n" +
                          kHelp + too_few("ERRFILE"));
}

// Opening the error stream truncates its file, so it may be neither the
// report nor a file already declared for reading, however it is named.
TEST_F(ListHandlersTest, ErrfileNamingTheReportOrADeclaredFileIsRefused) {
  std::string dir = scratch_dir();
  std::string report = write_file(dir + "/report.html", "report");
  std::string log = write_file(dir + "/a.log", "log");
  std::string cache = write_file(dir + "/c.cache", "cache");
  // Clashes must be found by the file itself and not by its spelling: one case goes through this
  // link, another through /./ in the path. The warning gives the declared name.
  ASSERT_EQ(symlink(report.c_str(), (dir + "/link.html").c_str()), 0);
  std::vector<char> outfile(report.begin(), report.end());
  outfile.push_back('\0');
  set_owned_string(&s_->rep.outfile, outfile.data());
  run(handle_logfile, nullptr, "LOGFILE", {log});
  run(handle_cachefile, nullptr, "CACHEFILE", {cache});
  const struct {
    std::string errfile;
    std::string clash;
  } cases[] = {
      {report, "output file " + report},
      {dir + "/link.html", "output file " + report},
      {dir + "/./a.log", "logfile " + log},
      {cache, "cache file " + cache},
  };
  for (const auto& c : cases) {
    fresh_errors();
    run(handle_errfile, nullptr, "ERRFILE", {c.errfile});
    EXPECT_EQ(errors(), kBanner + "quorix: Warning F: ERRFILE " + c.errfile + " would overwrite " + c.clash +
                            ": ignoring it\n" + kHelp);
  }
  // The contents would be gone had one of the files been opened as the error stream.
  EXPECT_EQ(read_file(report) + read_file(log) + read_file(cache), "reportlogcache");
}

// Named before the file it would overwrite, an ERRFILE is opened but not
// touched: once every file is named it is refused, and the file it names
// is as it was.
TEST_F(ListHandlersTest, ErrfileGivenBeforeTheFileItNamesIsRefusedOnceAllAreNamed) {
  std::string dir = scratch_dir();
  std::string report = write_file(dir + "/report.html", "report");
  std::string log = write_file(dir + "/a.log", "log");
  std::string cache = write_file(dir + "/c.cache", "cache");
  const struct {
    std::string errfile;
    CommandHandler names_it;
    const char* keyword;
    std::string named;
    std::string clash;
  } cases[] = {
      {report, handle_outfile, "OUTFILE", report, "output file " + report},
      {dir + "/./a.log", handle_logfile, "LOGFILE", log, "logfile " + log},
      {cache, handle_cachefile, "CACHEFILE", cache, "cache file " + cache},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    errors_.reset();
    diagnostics_reset();
    s_ = &fresh_settings();
    g_run.lists_reset_pending = true;
    g_diag.line_length = 0;
    ::testing::internal::CaptureStderr();
    run(handle_errfile, nullptr, "ERRFILE", {c.errfile});
    warning('C', kStyleNoHelp, "held for it");
    run(c.names_it, c.names_it == handle_outfile ? static_cast<void*>(&s_->rep.outfile) : nullptr, c.keyword,
        {c.named});
    settle_error_files();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              kBanner + "quorix: Warning E: Redirecting future diagnostic messages to " + c.errfile + "\n" + kHelp +
                  "quorix: Warning C: held for it\n" + "quorix: Warning F: ERRFILE " + c.errfile +
                  " would overwrite " + c.clash + ": ignoring it\n");
    EXPECT_TRUE(error_stream_is_stderr());
  }
  EXPECT_EQ(read_file(report) + read_file(log) + read_file(cache), "reportlogcache");
}

TEST_F(ListHandlersTest, ErrfileRedirectsAndStderrComesBack) {
  errors_.reset();
  diagnostics_reset();
  std::string path = scratch_dir() + "/errors.txt";
  char only_c[] = "C";
  set_owned_string(&g_diag.warning_classes, only_c);
  run(handle_errfile, nullptr, "ERRFILE", {path});
  ASSERT_FALSE(error_stream_is_stderr());
  set_owned_string(&g_diag.warning_classes, kAllClasses);
  run(handle_errfile, nullptr, "ERRFILE", {"STDERR"});
  EXPECT_TRUE(error_stream_is_stderr());
  settle_error_files();
  EXPECT_EQ(read_file(path),
            kBanner + "quorix: Warning E: Redirecting future diagnostic messages to stderr\n" + kHelp);
}

TEST_F(ListHandlersTest, ConfigfileOnlyChecks) {
  run(handle_configfile, nullptr, "CONFIGFILE", {"other.cfg"});
  // An empty name is reported as too few arguments, not as a bad one. The named files need not
  // exist, as this handler does not read them.
  run(handle_configfile, nullptr, "CONFIGFILE", {""});
  run(handle_configfile, nullptr, "CONFIGFILE", {"a.cfg", "b"});
  run(handle_configfile, nullptr, "CONFIGFILE", {});
  EXPECT_EQ(errors(), kBanner + too_few("CONFIGFILE ") + kHelp + too_many("CONFIGFILE a.cfg b") +
                          too_few("CONFIGFILE"));
}

}  // namespace
