#include "process/decision_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

using Table = DecisionCache<int, 8, 16>;

const int* find(const Table& table, const std::string& key) {
  return table.find(key.data(), key.size(), hash_name(key.data(), key.size()));
}
void store(Table& table, const std::string& key, int value) {
  table.store(key.data(), key.size(), hash_name(key.data(), key.size()), value);
}

// A table is made in storage as it comes (a reader's is never zeroed
// first): it answers nothing until it remembers something, then exactly
// what it remembered, whole key against whole key.
TEST(DecisionCache, AnswersOnlyWhatItRemembered) {
  alignas(Table) unsigned char storage[sizeof(Table)];
  std::memset(storage, 0x01, sizeof storage);
  Table& table = *new (storage) Table;
  for (const char* key : {"", "a", "\x01\x01\x01\x01", "/index.html"}) EXPECT_EQ(find(table, key), nullptr) << key;
  store(table, "/index.html", 7);
  ASSERT_NE(find(table, "/index.html"), nullptr);
  EXPECT_EQ(*find(table, "/index.html"), 7);
  EXPECT_EQ(find(table, "/index.htm"), nullptr);
  EXPECT_EQ(find(table, "/index.html?"), nullptr);
  EXPECT_EQ(find(table, ""), nullptr);
  // A key longer than a slot's is not remembered, and so never answered.
  std::string long_key(Table::kLongestKey + 1, 'k');
  store(table, long_key, 9);
  EXPECT_EQ(find(table, long_key), nullptr);
  table.~Table();
}

// Forgetting is at once, whether asked for or by binding another list;
// what is stored afterwards is answered again.
TEST(DecisionCache, ForgetsEverythingWhenClearedOrBoundAnew) {
  auto table = std::make_unique<Table>();
  int list_a = 0;
  int list_b = 0;
  table->bind(&list_a);
  store(*table, "one", 1);
  store(*table, "two", 2);
  table->bind(&list_a);
  EXPECT_NE(find(*table, "one"), nullptr) << "the same list keeps its answers";
  table->bind(&list_b);
  EXPECT_EQ(find(*table, "one"), nullptr);
  EXPECT_EQ(find(*table, "two"), nullptr);
  store(*table, "two", 22);
  EXPECT_EQ(*find(*table, "two"), 22);
  EXPECT_EQ(find(*table, "one"), nullptr);
  table->clear();
  EXPECT_EQ(find(*table, "two"), nullptr);
}

}  // namespace
