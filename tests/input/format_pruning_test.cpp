/*
 * Builds compiled formats by hand, runs prune_formats on them and checks which rows survive, what
 * level each item is left with and which warnings are written. A test says what the run needs
 * through need() and sets filters with configuration commands or the time window, then puts a
 * format list in a logfile entry and prunes it. All of these act on the one Settings object of the
 * fixture, so they must be in place before prune_formats is called. In the level lists 2 marks an
 * item that is used, 1 one that is read but not used, and 0 one that is neither.
 */
#include "input/format_pruning.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "config/config_reader.h"
#include "format_builder.h"
#include "input/format_items.h"
#include "test_support.h"

namespace {

// A row whose item is dropped is replaced by this kind, not removed, so that its text is still
// passed over and the rows after it keep their places: nine rows before pruning are nine rows
// after.
constexpr int J = kRowJunkReplacement;

// The warnings about missing items are of class M, so it has to be among these.
char all_warnings[] = "CDEFLMR";

// "%S %u %r %f %B %c %b" with a date elsewhere: everything used.
const std::vector<ItemSpec> kCombinedItems = {
    {kRowHost, ' '}, {kRowUser, ' '},  {kRowFile, ' '},    {kRowReferrer, ' '},      {kRowBrowser, ' '},
    {kRowStatus, 0}, {kRowLiteral, ' '}, {kRowBytes, 0}, {kRowEndOfLine, '\n'},
};
//                                  v  r  u  f  B  S  c  b  T  U  a  date
const std::vector<int> kCombinedLevels = {0, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 2};

class PruneFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    errors_ = std::make_unique<UnwrappedErrors>();
    set_owned_string(&g_diag.warning_classes, all_warnings);
  }
  // One configuration line, as the reader hands it over.
  void command(const char* keyword, const char* arg1) {
    // config_dispatch takes mutable strings, so the literals are copied; the null and the 1 say
    // that there is a single argument.
    std::string k = keyword, a1 = arg1;
    config_dispatch(s_, k.data(), a1.data(), nullptr, 1);
  }
  // Entries are held by pointer, so a returned reference stays good when the vector grows. The
  // name is not copied: it must outlive the entry, as the literals passed here do.
  LogfileEntry& entry(const char* name) {
    entries_.push_back(std::make_unique<LogfileEntry>());
    entries_.back()->name = const_cast<char*>(name);
    return *entries_.back();
  }
  std::string errors() { return without_banner_and_help(errors_->text()); }
  // Replaces the set of needed items rather than adding to it, so that a case doesn't inherit the
  // needs of the one before.
  void need(const std::vector<int>& slots) {
    for (uint8_t& flag : s_.needed_items) flag = 0;
    for (int slot : slots) s_.needed_items[slot] = 1;
  }
  FormatBuilder builder_;
  Settings& s_ = fresh_settings();
  std::unique_ptr<UnwrappedErrors> errors_;
  std::vector<std::unique_ptr<LogfileEntry>> entries_;
};

// With only the file needed, the status and date drop from 2 to 1, since they are still read, and
// the bytes stay at 2 though nobody asked for them. A filter alone holds an item at 1, as the host
// shows. The virtual host does the same when vhost_pos is 0, but at -1 its row becomes junk.
TEST_F(PruneFormats, KeepsWhatTheRunUsesOrFiltersAndSkipsTheRest) {
  const struct {
    const char* what;
    std::vector<ItemSpec> items;
    std::vector<int> levels;
    std::vector<int> needed;
    const char* include;  // an include command in force, or null
    int32_t vhost_pos;
    std::vector<int> rows_after;
    std::vector<int> levels_after;
  } cases[] = {
      {"only the file is needed", kCombinedItems, kCombinedLevels, {kFileItem}, nullptr, -1,
       {J, J, kRowFile, J, J, kRowStatus, kRowLiteral, kRowBytes, kRowEndOfLine},
       {0, 2, 0, 0, 0, 0, 1, 2, 0, 0, 0, 1}},
      {"a filtered host is read, not used", kCombinedItems, kCombinedLevels, {kFileItem}, "HOSTINCLUDE", -1,
       {kRowHost, J, kRowFile, J, J, kRowStatus, kRowLiteral, kRowBytes, kRowEndOfLine},
       {0, 2, 0, 0, 0, 1, 1, 2, 0, 0, 0, 1}},
      {"the virtual host feeds the prefix", {{kRowVirtualHost, ' '}, {kRowFile, '\n'}}, {2, 2}, {kFileItem}, nullptr, 0,
       {kRowVirtualHost, kRowFile}, {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a virtual host without a prefix", {{kRowVirtualHost, ' '}, {kRowFile, '\n'}}, {2, 2}, {kFileItem}, nullptr, -1,
       {J, kRowFile}, {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a used date keeps the file", {{kRowFile, '\n'}}, {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, {kDateSlot}, nullptr, -1,
       {kRowFile}, {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
      {"a read status keeps the file", {{kRowFile, ' '}, {kRowStatus, 0}, {kRowEndOfLine, '\n'}},
       {0, 2, 0, 0, 0, 0, 1}, {}, nullptr, -1, {kRowFile, kRowStatus, kRowEndOfLine}, {0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {"the referrer-log item stays, unread", {{kRowReferrerLog, ' '}, {kRowPlusBrowser, ' '}, {kRowFile, '\n'}},
       {0, 2, 0, 2, 2}, {kFileItem}, nullptr, -1, {kRowReferrerLog, J, kRowFile}, {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a header counts and reads everything", {{kRowHeader, '1'}, {kRowEndOfLine, '\n'}}, {}, {}, nullptr, -1,
       {kRowHeader, kRowEndOfLine}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    // The settings are shared by all the cases: a HOSTINCLUDE left over from one would keep the
    // host row in the next.
    for (IncludeEntry*& list : s_.item_include) list = nullptr;
    if (c.include != nullptr) command(c.include, "*.example.com");
    need(c.needed);
    LogFormat* format = builder_.make(c.items, c.levels);
    LogfileEntry& e = entry("access.log");
    e.formats = format;
    e.vhost_pos = c.vhost_pos;
    // Pruning works in place, so the format handed back is the same object, and its rows and
    // levels can be checked directly.
    EXPECT_EQ(prune_formats(s_, e), format) << c.what;
    EXPECT_EQ(rows_of(*format), c.rows_after) << c.what;
    EXPECT_EQ(levels_of(*format), c.levels_after) << c.what;
  }
}

// Failures are listed with the pages that link to them, so a run with the
// failure list must keep the referrer even when no report of referrers is on.
TEST_F(PruneFormats, ANeededReferrerKeepsItsLevel) {
  // The status and date are needed here as well, so they keep level 2 where the run that needs
  // only the file lowers them to 1. The host, user and browser still go.
  need({kFileItem, kReferrerItem, kStatusSlot, kDateSlot});
  LogFormat* format = builder_.make(kCombinedItems, kCombinedLevels);
  LogfileEntry& e = entry("access.log");
  e.formats = format;
  ASSERT_EQ(prune_formats(s_, e), format);
  EXPECT_EQ(rows_of(*format), (std::vector<int>{J, J, kRowFile, kRowReferrer, J, kRowStatus, kRowLiteral, kRowBytes,
                                               kRowEndOfLine}));
  EXPECT_EQ(levels_of(*format), (std::vector<int>{0, 2, 0, 2, 0, 0, 2, 2, 0, 0, 0, 2}));
}

TEST_F(PruneFormats, NothingLeftToAnalyseGivesNoFormats) {
  need({});
  LogFormat* second = builder_.make({{kRowBrowser, '\n'}}, {0, 0, 0, 0, 2});
  // The date's level of 2 doesn't save this format, because the run doesn't need the date; compare
  // the case above where a used date keeps the file.
  LogFormat* first = builder_.make({{kRowFile, ' '}, {kRowHost, '\n'}}, {0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 2}, second);
  LogfileEntry& e = entry("access.log");
  e.formats = first;
  EXPECT_EQ(prune_formats(s_, e), nullptr);
  // The entry's own list must be emptied too, not just the result, and a list that vanishes this
  // way draws no warning.
  EXPECT_EQ(e.formats, nullptr);
  EXPECT_EQ(errors(), "");
}

TEST_F(PruneFormats, WarnsAboutMissingItemsInOrder) {
  need({kHostItem, kFileItem});
  command("VHOSTINCLUDE", "www.*");
  command("BROWINCLUDE", "Mozilla*");
  command("STATUSINCLUDE", "200-299");
  // A bound on the time window counts as a filter on dates, and so brings the warning about lines
  // with no dates.
  s_.window.from = 1440;
  // The host-only format lacks everything the warnings name; the full one
  // lacks the virtual host; the header format, with nothing in use yet, is
  // no evidence either way.
  LogFormat* header = builder_.make({{kRowHeader, '3'}, {kRowEndOfLine, '\n'}}, {});
  LogFormat* host_only = builder_.make({{kRowHost, '\n'}}, {0, 0, 0, 0, 0, 2}, header);
  // The list runs from full through host_only to header. One format that lacks an item is enough
  // for a warning: browsers are missing from host_only alone.
  LogFormat* full = builder_.make(kCombinedItems, kCombinedLevels, host_only);
  LogfileEntry& e = entry("access.log");
  e.formats = full;
  EXPECT_EQ(prune_formats(s_, e), full);
  // Filtered items come first, then those that only make counts low. Both full and host_only lack
  // the virtual host, yet it is named once.
  EXPECT_EQ(errors(),
            "quorix: Warning M: Logfile access.log contains lines with no virtual hosts, which are being filtered\n"
            "quorix: Warning M: Logfile access.log contains lines with no browsers, which are being filtered\n"
            "quorix: Warning M: Logfile access.log contains lines with no status codes, which are being filtered\n"
            "quorix: Warning M: Logfile access.log contains lines with no dates, which are being filtered\n"
            "quorix: Warning M: Logfile access.log contains lines with no file names: page counts may be low\n"
            "quorix: Warning M: Logfile access.log contains lines with no bytes: byte counts may be low\n");
}

// An include, an exclude and an upper window bound are all in force, but the format has every item
// they test and every item needed, so there is nothing to warn about.
TEST_F(PruneFormats, CompleteFormatsDrawNoWarning) {
  need({kFileItem, kHostItem, kStatusSlot, kDateSlot, kBytesSlot});
  command("HOSTINCLUDE", "*.example.com");
  command("STATUSEXCLUDE", "404");
  s_.window.to = 100000;
  LogfileEntry& e = entry("access.log");
  e.formats = builder_.make(kCombinedItems, kCombinedLevels);
  EXPECT_NE(prune_formats(s_, e), nullptr);
  EXPECT_EQ(errors(), "");
}

}  // namespace
