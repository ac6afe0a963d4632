/*
 * Checks the counting of link targets per report item and the choice of one target as each item's
 * link. Keys are added to an AssocMap first; count_pair then adds a weight that depends on the
 * line's age to a target of an existing key, and choose_targets turns the counts into the links a
 * LinksMap shows. Counts can also be kept apart from the map's own for a while and then folded in
 * or forgotten. The later tests compare the compact forms of counts and keys with plain models
 * across growth, moves and repeated keys.
 */
#include "process/assoc_maps.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace {

constexpr DateCode kWeekTo = 30000000;
// Date codes count minutes: 7 * 24 * 60 = 10080.
constexpr DateCode kWeek = 10080;

// The link the rewrite gives a key: through its counts, as it meets the
// key in the report.
std::optional<std::string> link_of_key(const LinksMap& links, AssocMap& map, std::string_view key) {
  // A key the map does not hold has no counts to carry a link, so it reads the same as a key
  // without a link.
  const TargetCounts* counts = map.find(key);
  return counts == nullptr ? std::nullopt : links.href_of(*counts);
}

class AssocMapsTest : public ::testing::Test {
 protected:
  // Counting does not create keys, so a test needs at least one key in place before its first
  // count_pair.
  void SetUp() override {
    assoc_clear(map_);
    assoc_add_key(map_, "cheap flights");
  }
  // Zero stands both for an absent key and for a target not counted under it; tests that must tell
  // these apart look at the map directly.
  uint32_t count(const std::string& key, const std::string& target) {
    const TargetCounts* counts = map_.find(key);
    return counts == nullptr ? 0 : counts->count_of(target);
  }
  std::optional<std::string> link_of(std::string_view key) { return link_of_key(links_, map_, key); }
  AssocMap map_;
  // Built from map_, so it has to be declared after it: members are initialised in declaration
  // order.
  LinksMap links_{map_};
};

// Three lines for /a this week; for /b one this week and two two weeks ago.
void count_example_lines(AssocMap& map, const Settings& s) {
  // Five minutes before the end of the window gives age 0; the same point two weeks earlier gives
  // age 2.
  const DateCode this_week = kWeekTo - 5;
  const DateCode two_weeks_ago = kWeekTo - 2 * kWeek - 5;
  const struct {
    const char* target;
    DateCode time;
  } lines[] = {{"/b", this_week},  {"/a", this_week},     {"/b", two_weeks_ago},
               {"/a", this_week},  {"/b", two_weeks_ago}, {"/a", this_week}};
  for (const auto& line : lines)
    count_pair(map, "cheap flights", line.target, assoc_age(s, kSearchQueryReport, kWeekTo, line.time));
}

// At age 0 a line weighs 128 and at age 2 it weighs 32, so /a gets 3 * 128 = 384 and /b gets 128 +
// 2 * 32 = 192, although both have three lines.
TEST_F(AssocMapsTest, RecentLinesWeighMoreUnderSevenDaySort) {
  Settings s{};
  s.rep.sortby[generic_index(kSearchQueryReport)] = kSortRequests7;
  count_example_lines(map_, s);
  EXPECT_EQ(count("cheap flights", "/a"), 384u);
  EXPECT_EQ(count("cheap flights", "/b"), 192u);
  choose_targets(map_, links_);
  ASSERT_TRUE(link_of("cheap flights"));
  EXPECT_EQ(*link_of("cheap flights"), "/a");
}

// Without a seven-day criterion each line has age 1 and weighs 64, so both targets reach 3 * 64 =
// 192. /b is met first in the lines, which shows that arrival order does not break the tie.
TEST_F(AssocMapsTest, EqualCountsGoToTheTargetThatSortsFirst) {
  Settings s{};
  s.rep.sortby[generic_index(kSearchQueryReport)] = kSortRequests;
  count_example_lines(map_, s);
  EXPECT_EQ(count("cheap flights", "/a"), 192u);
  EXPECT_EQ(count("cheap flights", "/b"), 192u);
  choose_targets(map_, links_);
  EXPECT_EQ(*link_of("cheap flights"), "/a");
}

// Both targets weigh the same in each half, so the order alone decides. Where char is signed, a
// plain char comparison would make 0x80 negative and put it before z.
TEST_F(AssocMapsTest, TargetsOrderAsUnsignedBytesWithPrefixFirst) {
  count_pair(map_, "cheap flights", "\x80x", 0);
  count_pair(map_, "cheap flights", "zz", 0);
  choose_targets(map_, links_);
  EXPECT_EQ(*link_of("cheap flights"), "zz");  // 'z' < 0x80 as unsigned

  assoc_clear(map_);
  assoc_add_key(map_, "k");
  count_pair(map_, "k", "/a/b", 0);
  count_pair(map_, "k", "/a", 0);
  choose_targets(map_, links_);
  EXPECT_EQ(*link_of("k"), "/a");
}

// The weight is 128 halved once for each week of age, down to 1 at week 7 and 0 from week 8. A
// negative age counts as 0. The very large age matters because shifting a 32-bit value by 32 or
// more is undefined in C++, so it must end in 0 by another route.
TEST_F(AssocMapsTest, WeightFollowsAgeInWeeks) {
  const struct {
    int64_t age;
    uint32_t weight;
  } cases[] = {{-3, 128}, {0, 128}, {1, 64}, {2, 32}, {6, 2}, {7, 1}, {8, 0}, {426095, 0}};
  for (const auto& c : cases) {
    assoc_clear(map_);
    assoc_add_key(map_, "k");
    count_pair(map_, "k", "/t", c.age);
    EXPECT_EQ(count("k", "/t"), c.weight) << "age " << c.age;
  }
}

TEST_F(AssocMapsTest, AgeIsUsedOnlyForSevenDayCriteria) {
  Settings s{};
  const DateCode nine_weeks_ago = kWeekTo - 9 * kWeek;
  // One minute past the window must give an age above 7, whose weight is 0, so such a line adds
  // nothing under a seven-day sort.
  const DateCode after_window = kWeekTo + 1;
  for (uint8_t criterion : {kSortRequests7, kSortPages7, kSortBytes7}) {
    s.rep.sortby[generic_index(kFailureReport)] = criterion;
    EXPECT_EQ(assoc_age(s, kFailureReport, kWeekTo, nine_weeks_ago), 9);
    EXPECT_GT(assoc_age(s, kFailureReport, kWeekTo, after_window), 7);
  }
  // Under the other criteria the age is a constant 1, so lines weigh 64 whenever they were logged,
  // even past the window.
  for (uint8_t criterion : {kSortRequests, kSortPages, kSortBytes, kSortAlphabetical}) {
    s.rep.sortby[generic_index(kFailureReport)] = criterion;
    EXPECT_EQ(assoc_age(s, kFailureReport, kWeekTo, nine_weeks_ago), 1);
    EXPECT_EQ(assoc_age(s, kFailureReport, kWeekTo, after_window), 1);
  }
}

// Keys match exactly: neither a difference in capitals nor a missing last letter finds the
// existing key, and the count is dropped without touching it.
TEST_F(AssocMapsTest, CountingNeverCreatesAKey) {
  count_pair(map_, "Cheap Flights", "/a", 0);
  count_pair(map_, "cheap flight", "/a", 0);
  EXPECT_EQ(map_.size(), 1u);
  EXPECT_TRUE(map_.find("cheap flights")->empty());
}

TEST_F(AssocMapsTest, AddingAKeyAgainKeepsItsCounts) {
  count_pair(map_, "cheap flights", "/a", 1);
  assoc_add_key(map_, "cheap flights");
  EXPECT_EQ(count("cheap flights", "/a"), 64u);
}

// A choice starts afresh: the link set by hand for a key with no counts must disappear, leaving
// only the one for the counted key.
TEST_F(AssocMapsTest, UncountedKeyGetsNoLinkAndOldLinksGo) {
  assoc_add_key(map_, "stale");
  links_.set("stale", "/old");
  assoc_add_key(map_, "never seen");
  count_pair(map_, "cheap flights", "/a", 1);
  choose_targets(map_, links_);
  EXPECT_EQ(links_.size(), 1u);
  EXPECT_FALSE(link_of("never seen"));
  EXPECT_FALSE(link_of("stale"));
}

TEST_F(AssocMapsTest, CountStopsAtTheTopInsteadOfWrapping) {
  // Adding 128 to this would wrap round to 117, and /b with its 128 would then win the choice.
  map_["cheap flights"].add("/a", UINT32_MAX - 10);
  count_pair(map_, "cheap flights", "/a", 0);
  count_pair(map_, "cheap flights", "/b", 0);
  EXPECT_EQ(count("cheap flights", "/a"), UINT32_MAX);
  choose_targets(map_, links_);
  EXPECT_EQ(*link_of("cheap flights"), "/a");
}

// A base ending in "/" and a page beginning with one share the slash;
// anything else is joined as it stands.
// A worker's counts go apart from those it was started with, which are
// never written (so their pages stay shared with the main process), and
// each piece starts from none.
TEST_F(AssocMapsTest, CountsKeptApartLeaveTheMapsOwnAsTheyWere) {
  assoc_add_key(map_, "late deals");
  count_pair(map_, "cheap flights", "/flights/", 1);
  // From here count_pair and assoc_find work on the counts kept apart, while map_.find still shows
  // the map's own; the checks below rely on that difference.
  assoc_count_apart(map_);
  count_pair(map_, "cheap flights", "/offers/", 1);
  count_pair(map_, "late deals", "/deals/", 1);
  assoc_find(map_, "late deals")->note_unsafe_target();
  EXPECT_EQ(count("cheap flights", "/flights/"), 64u);
  EXPECT_EQ(count("cheap flights", "/offers/"), 0u);
  EXPECT_TRUE(map_.find("late deals")->empty());
  EXPECT_FALSE(map_.find("late deals")->unsafe_target_seen());
  std::map<uint32_t, std::map<std::string, uint32_t>> apart;
  // Clearing first makes a second call show only what is still held. The place is the key's
  // position in order of adding: cheap flights is 0 and late deals is 1.
  auto collect = [&] {
    apart.clear();
    map_.for_each_counted_apart([&](uint32_t place, const TargetCounts& counts) {
      counts.for_each([&](std::string_view target, uint32_t n) { apart[place][std::string(target)] = n; });
    });
  };
  collect();
  // /flights/ is missing here because it was counted before the split and stays with the map's own
  // counts.
  EXPECT_EQ(apart, (std::map<uint32_t, std::map<std::string, uint32_t>>{{0, {{"/offers/", 64}}}, {1, {{"/deals/", 64}}}}));
  EXPECT_TRUE(assoc_find(map_, "late deals")->unsafe_target_seen());
  // Only the counts kept apart go, so the next piece starts from none while the 64 counted before
  // the split remains.
  assoc_forget_counts(map_);
  collect();
  EXPECT_TRUE(apart.empty());
  EXPECT_EQ(count("cheap flights", "/flights/"), 64u);
}

// Folding the counts kept apart adds them to the map's own, whether an item
// was met before they were kept apart (counted, or only noted) or not.
TEST_F(AssocMapsTest, CountsKeptApartFoldIntoTheMapsOwn) {
  assoc_add_key(map_, "late deals");
  assoc_add_key(map_, "ski trips");
  assoc_add_key(map_, "city breaks");
  count_pair(map_, "cheap flights", "/flights/", 1);
  // Gives the item a note but no count, so folding must add a first target to it without losing
  // the note.
  assoc_find(map_, "ski trips")->note_empty_target();
  assoc_count_apart(map_);
  count_pair(map_, "cheap flights", "/flights/", 1);
  count_pair(map_, "cheap flights", "/offers/", 1);
  count_pair(map_, "late deals", "/deals/", 1);
  count_pair(map_, "late deals", "/lastminute/", 1);
  count_pair(map_, "late deals", "/lastminute/", 1);
  assoc_find(map_, "late deals")->note_unsafe_target();
  count_pair(map_, "ski trips", "/ski/", 1);
  // /flights/ has 64 on each side of the split and folds to 128; /lastminute/ was counted twice
  // apart and brings its 128 over whole.
  assoc_fold_apart(map_);
  const struct {
    const char* key;
    const char* target;
    uint32_t count;
  } cases[] = {
      {"cheap flights", "/flights/", 128}, {"cheap flights", "/offers/", 64}, {"late deals", "/deals/", 64},
      {"late deals", "/lastminute/", 128}, {"ski trips", "/ski/", 64},        {"city breaks", "/ski/", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(count(c.key, c.target), c.count) << c.key << " " << c.target;
  EXPECT_TRUE(map_.find("late deals")->unsafe_target_seen());
  EXPECT_FALSE(map_.find("late deals")->empty_target_seen());
  EXPECT_TRUE(map_.find("ski trips")->empty_target_seen());
  // Folding must not mark an item that was met neither before nor after the split.
  EXPECT_TRUE(map_.find("city breaks")->never_met());
  // Counting goes on in the map's own.
  count_pair(map_, "late deals", "/deals/", 1);
  EXPECT_EQ(count("late deals", "/deals/"), 128u);
}

// Just one slash is dropped when both sides have one, so //z.html keeps its second. None is put in
// when both lack it, which gives example.comy.html, and an empty prefix leaves the target alone.
TEST(PrefixTargets, JoinsWithoutDoublingTheSlash) {
  const struct {
    const char* prefix;
    const char* target;
    const char* href;
  } cases[] = {
      {"http://example.com/", "/x.html", "http://example.com/x.html"},
      {"http://example.com/", "y.html", "http://example.com/y.html"},
      {"http://example.com/", "//z.html", "http://example.com//z.html"},
      {"http://example.com", "/x.html", "http://example.com/x.html"},
      {"http://example.com", "y.html", "http://example.comy.html"},
      {"", "/x.html", "/x.html"},
  };
  for (const auto& c : cases) {
    AssocMap map;
    LinksMap links{map};
    assoc_add_key(map, "k");
    links.set("k", c.target);
    prefix_targets(links, c.prefix);
    EXPECT_EQ(link_of_key(links, map, "k"), c.href) << c.prefix << " + " << c.target;
  }
}

}  // namespace

namespace {

// Thousands of targets per key, shared between keys: every count survives
// the tables' growth, and the choice still breaks ties by target order.
TEST(TargetCounts, ManyTargetsKeepTheirCountsThroughGrowth) {
  AssocMap map;
  assoc_add_key(map, "a");
  assoc_add_key(map, "b");
  constexpr int kTargets = 5000;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kTargets; ++i) {
      std::string target = "/page-" + std::to_string(i);
      count_pair(map, "a", target, 1);
      // Key b gets only the even targets, and /page-4000 weighs 128 a round instead of 64, so it
      // ends at 384 against 192 and wins outright.
      if (i % 2 == 0) count_pair(map, "b", target, i == 4000 ? 0 : 1);
    }
  }
  EXPECT_EQ(map["a"].size(), static_cast<std::size_t>(kTargets));
  EXPECT_EQ(map["b"].size(), static_cast<std::size_t>(kTargets / 2));
  // An odd step makes the samples alternate between even and odd targets, so b is checked for both
  // counted and absent ones.
  for (int i = 0; i < kTargets; i += 97) {
    std::string target = "/page-" + std::to_string(i);
    EXPECT_EQ(map["a"].count_of(target), 3u * 64) << target;
    EXPECT_EQ(map["b"].count_of(target), i % 2 != 0 ? 0u : i == 4000 ? 3u * 128 : 3u * 64) << target;
  }
  EXPECT_EQ(map["a"].count_of("/never"), 0u);
  LinksMap links{map};
  choose_targets(map, links);
  // All targets of a are level at 192, so the one that sorts first is taken.
  EXPECT_EQ(*link_of_key(links, map, "a"), "/page-0");
  EXPECT_EQ(*link_of_key(links, map, "b"), "/page-4000");
}

}  // namespace

namespace {

// What one item's counts must show, kept the plain way.
struct CountsModel {
  std::map<std::string, uint32_t> counts;
  bool empty_seen = false;
  bool unsafe_seen = false;
  std::string chosen;  // "" for none
};

// Compares each thing the counts can show with the model after a step. The list includes /never,
// which no step adds, so a lookup that misses is checked in each form; the id is turned into a
// name only when a target is chosen.
void expect_same(const TargetCounts& counts, const CountsModel& model, int step) {
  EXPECT_EQ(counts.size(), model.counts.size()) << "step " << step;
  EXPECT_EQ(counts.empty_target_seen(), model.empty_seen) << "step " << step;
  EXPECT_EQ(counts.unsafe_target_seen(), model.unsafe_seen) << "step " << step;
  std::map<std::string, uint32_t> seen;
  counts.for_each([&](std::string_view target, uint32_t count) { seen[std::string(target)] = count; });
  EXPECT_EQ(seen, model.counts) << "step " << step;
  for (const char* target : {"/one", "/two", "/three", "/never"}) {
    auto it = model.counts.find(target);
    EXPECT_EQ(counts.count_of(target), it == model.counts.end() ? 0u : it->second) << "step " << step;
  }
  uint32_t chosen = counts.chosen();
  EXPECT_EQ(chosen == TargetCounts::kNoTarget ? "" : std::string(TargetCounts::target_name(chosen)), model.chosen)
      << "step " << step;
}

// An item holds its one target in a word of its own and makes a table for a
// second: counts, notes and the choice come through every change of form
// and every move, in any order of events.
TEST(TargetCounts, OneTargetOrManyShowTheSame) {
  const char* targets[] = {"/one", "/two", "/three"};
  // A fixed seed, with remainders instead of library distributions, gives the same sequence of
  // events on each run and platform, so a failing step can be repeated.
  std::mt19937 random(25);
  for (int run = 0; run < 200; ++run) {
    TargetCounts counts;
    CountsModel model;
    for (int step = 0; step < 12; ++step) {
      // Runs take turns with one, two or three targets, so a third of them never leave the
      // single-target form.
      const char* target = targets[random() % (run % 3 + 1)];
      switch (random() % 6) {
        case 0:
        case 1: {
          // A weight this near the top makes a second add to the same target reach the limit.
          uint32_t weight = random() % 3 == 0 ? UINT32_MAX - 5 : 64;
          counts.add(target, weight);
          uint32_t& count = model.counts[target];
          // The room left is compared before adding, since the sum itself would wrap in 32 bits.
          count = count > UINT32_MAX - weight ? UINT32_MAX : count + weight;
          break;
        }
        case 2:
          counts.note_empty_target();
          model.empty_seen = true;
          break;
        case 3:
          counts.note_unsafe_target();
          model.unsafe_seen = true;
          break;
        case 4:
          // The target may not have been counted yet. Choosing it must not add it to the counts,
          // as the size is compared with the model's.
          counts.choose(TargetCounts::target_id(target));
          model.chosen = target;
          break;
        default:
          if (random() % 2 == 0) {
            counts.choose(TargetCounts::kNoTarget);
            model.chosen.clear();
          } else {
            // Moving out and back must carry counts, notes and choice along, whichever form they
            // are in.
            TargetCounts moved = std::move(counts);
            counts = std::move(moved);
          }
      }
      expect_same(counts, model, step);
    }
    uint32_t best = counts.best_target();
    std::string expected_best;
    uint32_t best_count = 0;
    // The model's map walks targets in sorted order and only a strictly larger count replaces the
    // best, so a tie goes to the first. With no counts both sides give no target.
    for (const auto& [target, count] : model.counts) {
      if (count > best_count) expected_best = target, best_count = count;
    }
    EXPECT_EQ(best == TargetCounts::kNoTarget ? "" : std::string(TargetCounts::target_name(best)), expected_best);
  }
}

}  // namespace

namespace {

// Keys added a few at a time come out as if added one by one: in order,
// each once (a repeat keeps the first one's place and counts), across the
// index's growth.
TEST(AssocMap, KeysAddedSoonMatchKeysAddedAtOnce) {
  AssocMap soon;
  AssocMap at_once;
  assoc_add_key(soon, "counted before");
  assoc_add_key(at_once, "counted before");
  count_pair(soon, "counted before", "/page", 0);
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) {
    // 7 shares no factor with 1500, so the first 1500 values of i give each number once in
    // scrambled order and the rest are repeats. With the key counted before, 1501 keys remain.
    keys.push_back("term " + std::to_string(i * 7 % 1500));
    if (i % 100 == 0) keys.push_back("counted before");
  }
  for (const std::string& key : keys) {
    soon.add_soon(key);
    assoc_add_key(at_once, key);
  }
  // Keys given to add_soon may still be waiting in a batch, so they must be flushed before the map
  // is read.
  soon.add_pending();
  std::vector<std::string> soon_keys, at_once_keys;
  soon.for_each([&](std::string_view key, const TargetCounts&) { soon_keys.emplace_back(key); });
  at_once.for_each([&](std::string_view key, const TargetCounts&) { at_once_keys.emplace_back(key); });
  EXPECT_EQ(soon_keys, at_once_keys);
  EXPECT_EQ(soon.size(), 1501u);
  EXPECT_EQ(soon.find("counted before")->count_of("/page"), 128u);
  EXPECT_EQ(soon.index_of("term 1499"), at_once.index_of("term 1499"));
}

}  // namespace
