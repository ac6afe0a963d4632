#include "base/hash_table.h"

#include <cstdlib>
#include <cstring>

namespace {

// Bucket arrays this large do not fit a pool block, so they are allocated
// plainly even in the pooled scheme.
bool carved_from_pool(uint32_t size, const MemPool* pool) {
  return pool != nullptr && static_cast<std::size_t>(size) * sizeof(HashEntry*) < kPoolBlockSize;
}

HashTable* table_create(uint32_t size, MemPool* pool) {
  std::size_t array_bytes = static_cast<std::size_t>(size) * sizeof(HashEntry*);
  HashTable* table;
  if (carved_from_pool(size, pool)) {
    table = static_cast<HashTable*>(pool_carve(*pool, sizeof(HashTable)));
    table->buckets = static_cast<HashEntry**>(pool_carve(*pool, array_bytes));
  } else {
    table = static_cast<HashTable*>(xalloc(sizeof(HashTable)));
    table->buckets = static_cast<HashEntry**>(xalloc(array_bytes));
  }
  std::memset(table->buckets, 0, array_bytes);
  table->size = size;
  table->count = 0;
  return table;
}

// Repeats the test made at creation, so size and pool must be the same as then. Carved tables are
// left to their pool.
void table_release(HashTable* table, MemPool* pool) {
  if (carved_from_pool(table->size, pool)) return;
  std::free(table->buckets);
  std::free(table);
}

// Arithmetic wraps modulo 2^32. "ab" gives 97 * 9 + 98 = 971 in the plain scheme, bucket 3 of 8,
// and 97 * 33 + 98 = 3299 in the pooled one, bucket 2 of 3.
uint32_t hash_with(uint32_t multiplier, const char* start, const char* end) {
  uint32_t h = 0;
  for (const char* c = start; c < end; ++c) h = h * multiplier + static_cast<unsigned char>(*c);
  return h;
}

}  // namespace

uint32_t hash_plain(const char* name) { return hash_with(9, name, name + std::strlen(name)); }

uint32_t hash_pooled(const char* name) { return hash_with(33, name, name + std::strlen(name)); }

uint32_t hash_pooled(const char* start, const char* end) { return hash_with(33, start, end); }

uint32_t plain_bucket(const HashTable& table, uint32_t hash) { return hash % table.size; }

// Needs a size of at least 2, or the modulo would divide by zero.
uint32_t pooled_bucket(const HashTable& table, uint32_t hash) { return hash % (table.size - 1) + 1; }

uint32_t table_bucket(const HashTable& table, const char* name, bool pooled) {
  return pooled ? pooled_bucket(table, hash_pooled(name)) : plain_bucket(table, hash_plain(name));
}

HashTable* table_rehash(HashTable* old, uint32_t new_size, MemPool* pool) {
  HashTable* table = table_create(new_size, pool);
  if (old == nullptr) return table;
  bool pooled = pool != nullptr;
  uint32_t first = 0;
  if (pooled) {
    // Pattern nodes are never hashed; their chain moves across whole.
    table->buckets[0] = old->buckets[0];
    first = 1;
  }
  for (uint32_t i = first; i < old->size; ++i) {
    HashEntry* entry = old->buckets[i];
    while (entry != nullptr) {
      HashEntry* next = entry->next;
      uint32_t bucket = table_bucket(*table, entry->name, pooled);
      // Entries are pushed at the head, so a rehash can change the order within a chain.
      entry->next = table->buckets[bucket];
      table->buckets[bucket] = entry;
      ++table->count;
      entry = next;
    }
  }
  table_release(old, pool);
  return table;
}

void table_grow_if_needed(HashTable*& table, MemPool* pool) {
  if (table->size >= table->count) return;
  // With 8 buckets the ninth entry still goes in, and the next lookup grows the table to 16. The
  // pooled 2n - 1 doubles only the hashed buckets: size 3 becomes 5, so 2 become 4.
  uint32_t new_size = pool != nullptr ? table->size * 2 - 1 : table->size * 2;
  table = table_rehash(table, new_size, pool);
}
