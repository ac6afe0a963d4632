#include "base/hash_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

char* carve_name(MemPool& pool, const std::string& name) { return pool_copy(pool, name.c_str(), name.size()); }

std::vector<std::string> chain_names(const HashTable& table, uint32_t bucket) {
  std::vector<std::string> names;
  for (const HashEntry* entry = table.buckets[bucket]; entry != nullptr; entry = entry->next) names.push_back(entry->name);
  return names;
}

// Adds a node the way the sub-item trees do: patterns unhashed in bucket 0
// and uncounted there, everything else hashed and counted.
void tree_style_add(HashTable*& table, MemPool& pool, const std::string& name) {
  // Growing comes first, since it can replace the table and change its size, and a bucket number
  // worked out before would then be wrong.
  table_grow_if_needed(table, &pool);
  auto* entry = static_cast<HashEntry*>(pool_carve(pool, sizeof(HashEntry)));
  *entry = HashEntry{carve_name(pool, name), nullptr, nullptr, nullptr};
  bool pattern = name.find_first_of("*?") != std::string::npos;
  uint32_t bucket = pattern ? 0 : table_bucket(*table, entry->name, true);
  entry->next = table->buckets[bucket];
  table->buckets[bucket] = entry;
  if (!pattern) ++table->count;
}

// Looks a name up the way the item tables do: growth checked first, then
// its chain; absent, a new entry (keeping `name` itself) goes at the tail.
HashEntry* item_style_add(HashTable*& table, char* name, MemPool& entries) {
  table_grow_if_needed(table, nullptr);
  HashEntry** link = &table->buckets[table_bucket(*table, name, false)];
  for (; *link != nullptr; link = &(*link)->next) {
    if (std::strcmp((*link)->name, name) == 0) return *link;
  }
  auto* entry = static_cast<HashEntry*>(pool_carve(entries, sizeof(HashEntry)));
  *entry = HashEntry{name, nullptr, nullptr, nullptr};
  *link = entry;
  ++table->count;
  return entry;
}

// The same lookup without the add.
HashEntry* item_style_find(HashTable*& table, const char* name) {
  table_grow_if_needed(table, nullptr);
  for (HashEntry* entry = table->buckets[table_bucket(*table, name, false)]; entry != nullptr; entry = entry->next) {
    if (std::strcmp(entry->name, name) == 0) return entry;
  }
  return nullptr;
}

class HashTables : public ::testing::Test {
 protected:
  void SetUp() override {
    pool_init(names, 1);
    pool_init(entries, 8);
  }
  MemPool names;
  MemPool entries;
};

TEST_F(HashTables, SchemesHashByTheirMultipliers) {
  EXPECT_EQ(hash_plain("ab"), 97u * 9 + 98);
  EXPECT_EQ(hash_pooled("ab"), 97u * 33 + 98);
  const char* level = "ab/cd";
  EXPECT_EQ(hash_pooled(level, level + 2), hash_pooled("ab"));
  // Bytes count as unsigned values.
  EXPECT_EQ(hash_plain("\xff"), 255u);

  HashTable* plain = table_rehash(nullptr, kPlainInitialSize, nullptr);
  HashTable* pooled = table_rehash(nullptr, kPooledInitialSize, &entries);
  EXPECT_EQ(table_bucket(*plain, "", false), 0u);
  EXPECT_EQ(table_bucket(*pooled, "", true), 1u);
  // Buckets for hashed names start at 1 here: 97 * 33 + 98 = 3299, and 3299 % 2 + 1 = 2 in a table
  // of 3.
  EXPECT_EQ(table_bucket(*pooled, "ab", true), (97u * 33 + 98) % 2 + 1);
}

TEST_F(HashTables, PlainTableGrowsAtTheLookupAfterItHoldsMoreThanItsSize) {
  HashTable* table = table_rehash(nullptr, kPlainInitialSize, nullptr);
  for (int i = 0; i < 8; ++i) item_style_add(table, carve_name(names, "name" + std::to_string(i)), entries);
  EXPECT_NE(item_style_find(table, "name0"), nullptr);
  EXPECT_EQ(table->size, 8u);

  HashEntry* ninth = item_style_add(table, carve_name(names, "name8"), entries);
  EXPECT_EQ(table->size, 8u);
  EXPECT_EQ(table->count, 9u);
  EXPECT_EQ(item_style_find(table, "name8"), ninth);
  EXPECT_EQ(table->size, 16u);
  EXPECT_EQ(table->count, 9u);
  for (int i = 0; i < 9; ++i) EXPECT_NE(item_style_find(table, ("name" + std::to_string(i)).c_str()), nullptr) << i;
  EXPECT_EQ(item_style_find(table, "name9"), nullptr);
}

// With 8 buckets the plain hash reduces to the byte sum mod 8, so "ab" and
// "ba" share a chain.
TEST_F(HashTables, InsertKeepsTheNameAndAppendsAtTheTail) {
  HashTable* table = table_rehash(nullptr, kPlainInitialSize, nullptr);
  char* first = carve_name(names, "ab");
  item_style_add(table, first, entries);
  item_style_add(table, carve_name(names, "ba"), entries);
  EXPECT_EQ(item_style_add(table, carve_name(names, "ab"), entries)->name, first);
  uint32_t bucket = table_bucket(*table, "ab", false);
  EXPECT_EQ(chain_names(*table, bucket), (std::vector<std::string>{"ab", "ba"}));
  EXPECT_EQ(table->count, 2u);
}

TEST_F(HashTables, RehashPushesEachEntryOntoTheHeadOfItsNewChain) {
  HashTable* table = table_rehash(nullptr, kPlainInitialSize, nullptr);
  for (const char* name : {"ab", "ba"}) item_style_add(table, carve_name(names, name), entries);
  table = table_rehash(table, kPlainInitialSize, nullptr);
  EXPECT_EQ(chain_names(*table, table_bucket(*table, "ab", false)), (std::vector<std::string>{"ba", "ab"}));
  EXPECT_EQ(table->count, 2u);
}

TEST_F(HashTables, PooledTableGrows3To5To9AndKeepsPatternsInBucket0) {
  HashTable* table = table_rehash(nullptr, kPooledInitialSize, &entries);
  EXPECT_EQ(entries.carve_start, reinterpret_cast<char*>(table->buckets));
  tree_style_add(table, entries, "*.gif");
  tree_style_add(table, entries, "a?c");
  std::vector<uint32_t> sizes;
  for (int i = 0; i < 7; ++i) {
    tree_style_add(table, entries, "dir" + std::to_string(i));
    sizes.push_back(table->size);
  }
  // The check comes before each add and needs count > size: dir4 finds 4 names in 3 buckets and
  // brings 5, dir6 finds 6 in 5 and brings 9, each new size being 2n - 1.
  EXPECT_EQ(sizes, (std::vector<uint32_t>{3, 3, 3, 3, 5, 5, 9}));
  EXPECT_EQ(table->count, 7u);
  EXPECT_EQ(chain_names(*table, 0), (std::vector<std::string>{"a?c", "*.gif"}));
  for (uint32_t bucket = 1; bucket < table->size; ++bucket) {
    for (const std::string& name : chain_names(*table, bucket)) {
      EXPECT_EQ(table_bucket(*table, name.c_str(), true), bucket) << name;
    }
  }
}

TEST_F(HashTables, OnlyBucketArraysUnder32768BytesComeFromThePool) {
  // With 8-byte pointers and a 32768-byte block this is 4095 buckets, or 32760 bytes; one bucket
  // more fills the block and is allocated outside the pool.
  uint32_t largest_carved = static_cast<uint32_t>(kPoolBlockSize / sizeof(HashEntry*)) - 1;
  HashTable* carved = table_rehash(nullptr, largest_carved, &entries);
  EXPECT_EQ(entries.carve_start, reinterpret_cast<char*>(carved->buckets));
  char* last_carve = entries.carve_start;

  HashTable* plain = table_rehash(nullptr, largest_carved + 1, &entries);
  EXPECT_EQ(entries.carve_start, last_carve);
  EXPECT_EQ(plain->buckets[largest_carved], nullptr);
  // Growing a plainly allocated pooled table releases the old one (the
  // sanitizer build would report a double or bad free).
  plain = table_rehash(plain, largest_carved * 2 + 1, &entries);
  EXPECT_EQ(plain->size, largest_carved * 2 + 1);
}

}  // namespace
