/*
 * Builds trees that gather item counts by level of name, and tables of names derived from items,
 * and compares their nodes and totals. Patterns go in first and share one record; tree_graft then
 * copies pattern children under matching concrete nodes; data come last and settle only where a
 * node or pattern admits them. record() follows a path of levels through the child tables, while
 * tree_paths lists a whole tree, with braces round the nodes held in bucket zero.
 */
#include "process/item_trees.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "process/canonicalise.h"
#include "test_support.h"
#include "tree_listing.h"

namespace {

// Counter 0 adds, counter 1 keeps the later date; the other strings add nothing.
const CodeStrings kCodes = {{0, 0, 1, kValueLatest, 255}, {255}, {255}};
constexpr uint32_t kCounters = 2;

class Trees : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_settings();
    tree = tree_spec_new(directory_cutter);
    item = itemdata_new(kCounters, false);
  }
  void patterns(std::initializer_list<const char*> names) {
    // Patterns bring no counts, so no code strings are given, just the shared record.
    for (const char* name : names) tree_add_name(*tree, name, pattern_item(), true, nullptr, kItemCounters);
  }
  void add(const char* name, uint32_t requests, uint32_t date, double bytes) {
    // One item is overwritten for each call, which works because the nodes accumulate into records
    // of their own.
    item->counters[0] = requests;
    item->counters[1] = date;
    item->bytes = bytes;
    tree_add_name(*tree, name, item, false, &kCodes, kCounters);
  }
  // The record of the node at the end of a path of level names, concrete
  // nodes before patterns.
  const ItemData* record(std::vector<std::string> path) {
    const HashTable* table = tree->table;
    const HashEntry* found = nullptr;
    for (const std::string& level : path) {
      found = nullptr;
      // Bucket zero, where the patterns are, comes last: with four buckets the order is 1, 2, 3,
      // 0.
      for (uint32_t b = 1; table != nullptr && b <= table->size && found == nullptr; ++b)
        for (const HashEntry* node = table->buckets[b % table->size]; node != nullptr; node = node->next)
          if (level == node->name && found == nullptr) found = node;
      if (found == nullptr) return nullptr;
      // A node's extra holds its child table. At a leaf it is null, so a longer path gives a null
      // result.
      table = static_cast<const HashTable*>(found->extra);
    }
    return static_cast<const ItemData*>(found->data);
  }
  TreeSpec* tree = nullptr;
  ItemData* item = nullptr;
};

TEST_F(Trees, PatternsGoToBucketZeroAndConcreteLevelsAreHashed) {
  // A name with a wildcard goes to bucket zero at all its levels, even a plain one such as /a. The
  // repeated /docs/ adds no second node.
  patterns({"/docs/", "*/*", "/docs/", "/a/b?c"});
  EXPECT_EQ(tree_paths(tree->table), (std::vector<std::string>{"/docs", "{*}", "{*}|{*}", "{/a}", "{/a}|{b}"}));
  // Patterns share one record until something is added to them.
  EXPECT_EQ(record({"*"}), pattern_item());
}

TEST_F(Trees, GraftingCopiesPatternChildrenUnderMatchingNodesAtEveryLevel) {
  patterns({"/a/b/", "*/*/*", "/img/"});
  tree_graft(tree->table, tree->pool, kCounters);
  // The children of the first * appear under /a and /img, and those of the second under /a|b as
  // well.
  EXPECT_EQ(tree_paths(tree->table), (std::vector<std::string>{
                                         "/a", "/a|b", "/a|b|{*}", "/a|{*}", "/a|{*}|{*}",
                                         "/img", "/img|{*}", "/img|{*}|{*}",
                                         "{*}", "{*}|{*}", "{*}|{*}|{*}",
                                     }));
  const ItemData* copied = record({"/a", "*"});
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->shared, 0);
}

TEST_F(Trees, DataFindsItsPlaceOnlyThroughNodesAndPatterns) {
  patterns({"/docs/", "/docs/*/"});
  // Without grafting, the * below {/docs} would not be under the hashed /docs, where the data look
  // for a place for api.
  tree_graft(tree->table, tree->pool, kCounters);
  add("/docs/api/x.html", 3, 100, 10);
  add("/docs/api/y.html", 2, 90, 5);
  add("/img/x.gif", 7, 50, 1);  // no node and no pattern at its first level
  EXPECT_EQ(tree_paths(tree->table),
            (std::vector<std::string>{"/docs", "/docs|api", "/docs|{*}", "{/docs}", "{/docs}|{*}"}));
  for (const auto& path : {std::vector<std::string>{"/docs"}, std::vector<std::string>{"/docs", "api"}}) {
    const ItemData* data = record(path);
    ASSERT_NE(data, nullptr) << path.back();
    // 3 + 2 requests, the later of dates 100 and 90, and 10 + 5 bytes, at both levels.
    EXPECT_EQ(data->counters[0], 5u) << path.back();
    EXPECT_EQ(data->counters[1], 100u) << path.back();
    EXPECT_EQ(data->bytes, 15) << path.back();
    EXPECT_EQ(data->shared, 0) << path.back();
  }
  // The item itself stays the caller's: nodes hold copies.
  EXPECT_EQ(pattern_item()->counters[0], 0u);
}

TEST_F(Trees, AccumulationIntoATreeWithoutPatternsAddsNothing) {
  add("/docs/x.html", 1, 1, 1);
  EXPECT_EQ(tree->table, nullptr);
}

TEST_F(Trees, CopyGivesEveryNodeAPrivateRecord) {
  patterns({"/a/b/", "*/x"});
  HashTable* copy = nullptr;
  tree_copy(copy, tree->table, tree->pool, kCounters);
  EXPECT_EQ(tree_paths(copy), tree_paths(tree->table));
  for (uint32_t b = 0; b < copy->size; ++b)
    for (const HashEntry* node = copy->buckets[b]; node != nullptr; node = node->next)
      EXPECT_EQ(static_cast<const ItemData*>(node->data)->shared, 0) << node->name;
}

// Yields the space-separated words of a name.
void word_cutter(char*& start, char*& end, char* name, const void*) {
  // A null start begins the name, and an end resting on the terminator finishes it. Start is then
  // null again, so the caller must stop there.
  char* from = start == nullptr ? name : (*end == '\0' ? nullptr : end + 1);
  if (from == nullptr) {
    start = nullptr;
    return;
  }
  start = from;
  end = from + std::strcspn(from, " ");
}

TEST_F(Trees, DerivedNamesGatherTheRecordsOfTheirItems) {
  DerivedItems* words = derived_items_new(word_cutter, kSearchWordReport);
  CanonParams params;
  HashEntry entry{};
  for (const char* name : {"cheap flights", "cheap hotels"}) {
    std::string text = name;
    // The entry borrows text that is gone after this pass, so the derived table has to keep its
    // own copy of the words.
    entry.name = text.data();
    entry.data = item;
    item->counters[0] = 2;
    item->counters[1] = 40;
    item->bytes = 1;
    derived_add(*words, entry, params, &kCodes, kCounters);
  }
  struct Expected {
    const char* word;
    uint32_t requests;
  };
  // cheap occurs in both names and gathers 2 + 2 requests; the other words occur in one.
  for (Expected e : {Expected{"cheap", 4}, Expected{"flights", 2}, Expected{"hotels", 2}}) {
    HashEntry* found = plain_entry(words->table, e.word);
    ASSERT_NE(found, nullptr) << e.word;
    // Derived names keep their record in extra, not in data.
    auto* data = static_cast<const ItemData*>(found->extra);
    EXPECT_EQ(data->counters[0], e.requests) << e.word;
    EXPECT_EQ(data->counters[1], 40u) << e.word;
  }
  EXPECT_EQ(words->table->count, 3u);
}

}  // namespace
