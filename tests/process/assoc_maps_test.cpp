#include "process/assoc_maps.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <string_view>

#include "test_support.h"

namespace {

constexpr DateCode kWeekTo = 30000000;
constexpr DateCode kWeek = 10080;

// The link the rewrite gives a key: through its counts, as it meets the
// key in the report.
std::optional<std::string> link_of_key(const LinksMap& links, AssocMap& map, std::string_view key) {
  const TargetCounts* counts = map.find(key);
  return counts == nullptr ? std::nullopt : links.href_of(*counts);
}

class AssocMapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    assoc_clear(map_);
    assoc_add_key(map_, "cheap flights");
  }
  uint32_t count(const std::string& key, const std::string& target) {
    const TargetCounts* counts = map_.find(key);
    return counts == nullptr ? 0 : counts->count_of(target);
  }
  std::optional<std::string> link_of(std::string_view key) { return link_of_key(links_, map_, key); }
  AssocMap map_;
  LinksMap links_{map_};
};

// Three lines for /a this week; for /b one this week and two two weeks ago.
void count_example_lines(AssocMap& map, const Settings& s) {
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

TEST_F(AssocMapsTest, EqualCountsGoToTheTargetThatSortsFirst) {
  Settings s{};
  s.rep.sortby[generic_index(kSearchQueryReport)] = kSortRequests;
  count_example_lines(map_, s);
  EXPECT_EQ(count("cheap flights", "/a"), 192u);
  EXPECT_EQ(count("cheap flights", "/b"), 192u);
  choose_targets(map_, links_);
  EXPECT_EQ(*link_of("cheap flights"), "/a");
}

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
  const DateCode after_window = kWeekTo + 1;
  for (uint8_t criterion : {kSortRequests7, kSortPages7, kSortBytes7}) {
    s.rep.sortby[generic_index(kFailureReport)] = criterion;
    EXPECT_EQ(assoc_age(s, kFailureReport, kWeekTo, nine_weeks_ago), 9);
    EXPECT_GT(assoc_age(s, kFailureReport, kWeekTo, after_window), 7);
  }
  for (uint8_t criterion : {kSortRequests, kSortPages, kSortBytes, kSortAlphabetical}) {
    s.rep.sortby[generic_index(kFailureReport)] = criterion;
    EXPECT_EQ(assoc_age(s, kFailureReport, kWeekTo, nine_weeks_ago), 1);
    EXPECT_EQ(assoc_age(s, kFailureReport, kWeekTo, after_window), 1);
  }
}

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
  map_["cheap flights"].add("/a", UINT32_MAX - 10);
  count_pair(map_, "cheap flights", "/a", 0);
  count_pair(map_, "cheap flights", "/b", 0);
  EXPECT_EQ(count("cheap flights", "/a"), UINT32_MAX);
  choose_targets(map_, links_);
  EXPECT_EQ(*link_of("cheap flights"), "/a");
}

// A base ending in "/" and a page beginning with one share the slash;
// anything else is joined as it stands.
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
      if (i % 2 == 0) count_pair(map, "b", target, i == 4000 ? 0 : 1);
    }
  }
  EXPECT_EQ(map["a"].size(), static_cast<std::size_t>(kTargets));
  EXPECT_EQ(map["b"].size(), static_cast<std::size_t>(kTargets / 2));
  for (int i = 0; i < kTargets; i += 97) {
    std::string target = "/page-" + std::to_string(i);
    EXPECT_EQ(map["a"].count_of(target), 3u * 64) << target;
    EXPECT_EQ(map["b"].count_of(target), i % 2 != 0 ? 0u : i == 4000 ? 3u * 128 : 3u * 64) << target;
  }
  EXPECT_EQ(map["a"].count_of("/never"), 0u);
  LinksMap links{map};
  choose_targets(map, links);
  EXPECT_EQ(*link_of_key(links, map, "a"), "/page-0");
  EXPECT_EQ(*link_of_key(links, map, "b"), "/page-4000");
}

}  // namespace
