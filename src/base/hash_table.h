// Chained string tables. Two hashing schemes live side by side: the plain
// one for the item tables, and the pooled one for the sub-item trees, whose
// bucket 0 holds wildcard patterns that are never hashed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/mem_pool.h"

struct HashEntry {
  char* name;   // a pool carve kept as given, never copied
  void* data;   // item table: the ItemData of the name; tree: the node's ItemData
  void* extra;  // item table: what a raw name resolves to; tree: the child table
  HashEntry* next;
};

struct HashTable {
  HashEntry** buckets;
  uint32_t size;
  uint32_t count;  // only decides growth
};

inline constexpr uint32_t kPlainInitialSize = 8;
inline constexpr uint32_t kPooledInitialSize = 3;

uint32_t hash_plain(const char* name);
uint32_t hash_pooled(const char* name);
// The pooled hash of [start, end), for levels cut out of a longer name.
uint32_t hash_pooled(const char* start, const char* end);

// Plain: h mod size. Pooled: 1 + h mod (size - 1), keeping bucket 0 free.
uint32_t plain_bucket(const HashTable& table, uint32_t hash);
uint32_t pooled_bucket(const HashTable& table, uint32_t hash);
uint32_t table_bucket(const HashTable& table, const char* name, bool pooled);

// A table of `new_size` buckets holding every entry of `old` (null: an empty
// table). A null pool selects the plain scheme, a pool the pooled scheme;
// the old table is released when it was plainly allocated.
HashTable* table_rehash(HashTable* old, uint32_t new_size, MemPool* pool);

// Growth is checked before each lookup: a table may hold one entry more
// than it has buckets before it grows (plain ×2, pooled ×2 - 1).
void table_grow_if_needed(HashTable*& table, MemPool* pool);
