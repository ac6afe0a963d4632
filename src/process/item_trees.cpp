/*
 * Builds the sub-item trees and the tables of derived items. A tree is a hash table per level,
 * with a node's children in its extra; tree_add finds or makes the node of one level, and
 * continue_below cuts the next level and recurses. Bucket 0 holds patterns and the other buckets
 * plain names. Pattern mode creates whatever is named, while data mode adds only to nodes that
 * exist or that a pattern beside them allows, so patterns go in first, then tree_graft, then data.
 * Derived items are cut from an entry's name and looked up as raw names of their own.
 */
#include "process/item_trees.h"

#include <cstring>
#include <new>

#include "process/canonicalise.h"
#include "process/item_lookup.h"
#include "process/wildcard.h"

namespace {

// The NUL test rejects a longer node name: "abc" agrees with the level "ab" for two characters,
// but its third is 'c'.
bool same_level(const char* node_name, const char* start, std::size_t length) {
  return std::strncmp(node_name, start, length) == 0 && node_name[length] == '\0';
}

HashTable* child_of(const HashEntry* node) { return static_cast<HashTable*>(node->extra); }

void append_node(HashTable& table, uint32_t bucket, HashEntry* node) {
  HashEntry** link = &table.buckets[bucket];
  while (*link != nullptr) link = &(*link)->next;
  *link = node;
  ++table.count;
}

// With `share` the node points at the caller's record, which tree_add replaces by a private copy
// before the first merge. Otherwise the new node starts as a copy of the item, figures included,
// so the caller must not merge the item again.
HashEntry* new_node(HashTable& table, uint32_t bucket, const char* start, const char* end, ItemData* item,
                    const TreeAdd& how) {
  auto* node = static_cast<HashEntry*>(pool_carve(*how.pool, sizeof(HashEntry)));
  // A level that ends the name is already a NUL-terminated string.
  char* name = (how.copy_name || *end != '\0') ? pool_copy(*how.pool, start, end - start) : const_cast<char*>(start);
  ItemData* data = how.share ? item : itemdata_private_copy(*item, how.counters, *how.pool);
  *node = HashEntry{name, data, nullptr, nullptr};
  append_node(table, bucket, node);
  return node;
}

void continue_below(HashEntry* node, const char* start, const char* end, ItemData* item, const TreeAdd& how) {
  if (how.cutter == nullptr) return;
  // `start` and `end` are this call's own copies, so moving them on leaves the caller's level as
  // it was.
  how.cutter(start, end, how.name, how.pattern_mode);
  if (start == nullptr) return;
  HashTable* child = child_of(node);
  tree_add(start, end, child, item, how);
  // tree_add may create the child table or replace it when it grows, so the pointer is stored back
  // afterwards.
  node->extra = child;
}

void copy_children(HashEntry* into, const HashEntry* from, MemPool& pool, uint32_t counters) {
  if (from->extra == nullptr) return;
  HashTable* child = child_of(into);
  tree_copy(child, child_of(from), pool, counters);
  into->extra = child;
}

// Accumulation: a level no pattern beside it matches has no place in the tree.
HashEntry* add_by_patterns(HashTable& table, uint32_t bucket, const char* start, const char* end, ItemData* item,
                           const TreeAdd& how) {
  HashEntry* made = nullptr;
  for (const HashEntry* pattern = table.buckets[0]; pattern != nullptr; pattern = pattern->next) {
    if (!wildmatch_range(start, end, pattern->name)) continue;
    // The node is made once, at the first match, but takes the children of each matching pattern:
    // "com" beside "*" and "c*" gets the levels below both.
    if (made == nullptr) made = new_node(table, bucket, start, end, item, how);
    copy_children(made, pattern, *how.pool, how.counters);
  }
  return made;
}

}  // namespace

// The table stays null until the first pattern is added, and until then tree_add drops data.
TreeSpec* tree_spec_new(TreeCutter cutter) {
  auto* tree = new (xalloc(sizeof(TreeSpec))) TreeSpec{};
  tree->table = nullptr;
  tree->cutter = cutter;
  pool_init(tree->pool, 8);
  return tree;
}

// Makes the shared record on demand if the markers are not set up. It has kItemCounters counters,
// so private copies of it must not ask for more.
ItemData* pattern_item() {
  if (pattern_record == nullptr) pattern_record = itemdata_new(kItemCounters, false);
  return pattern_record;
}

HashEntry* tree_add(const char* start, const char* end, HashTable*& table, ItemData* item, const TreeAdd& how) {
  if (table == nullptr) {
    // No table in data mode means that nothing was configured at this level, so the item goes no
    // deeper.
    if (!how.pattern_mode) return nullptr;
    table = table_rehash(nullptr, kPooledInitialSize, how.pool);
  } else {
    table_grow_if_needed(table, how.pool);
  }
  // A pattern is known by what is still to come of its name, not only by this level.
  bool pattern = how.pattern_mode && std::strpbrk(start, "*?") != nullptr;
  uint32_t bucket = pattern ? 0 : pooled_bucket(*table, hash_pooled(start, end));
  auto length = static_cast<std::size_t>(end - start);
  for (HashEntry* node = table->buckets[bucket]; node != nullptr; node = node->next) {
    if (!same_level(node->name, start, length)) continue;
    auto* data = static_cast<ItemData*>(node->data);
    // Merging straight into a shared record would give these figures to everything else that
    // points at it.
    if (data->shared) node->data = data = itemdata_private_copy(*data, how.counters, *how.pool);
    itemdata_merge(*data, *item, how.codes);
    continue_below(node, start, end, item, how);
    return node;
  }
  HashEntry* node =
      how.pattern_mode ? new_node(*table, bucket, start, end, item, how) : add_by_patterns(*table, bucket, start, end, item, how);
  // For data, add_by_patterns has already copied the patterns' children into the node; without
  // them the next level would find no table and stop.
  if (node != nullptr) continue_below(node, start, end, item, how);
  return node;
}

void tree_add_name(TreeSpec& tree, const char* name, ItemData* item, bool pattern_mode, const CodeStrings* codes,
                   uint32_t counters) {
  const char* start = nullptr;
  const char* end = nullptr;
  tree.cutter(start, end, name, pattern_mode);
  if (start == nullptr) return;
  // The name is a caller's carve that will be reused, so nodes copy it.
  TreeAdd how{name, tree.cutter, pattern_mode, true, pattern_mode, &tree.pool, codes, counters};
  tree_add(start, end, tree.table, item, how);
}

// Adds a copy of each source node to `dest`, which may already hold nodes, and copies deeper
// levels through copy_children. With no cutter tree_add handles one level at a time, and with null
// codes a node already present keeps its figures. Names are not copied, so the source's names must
// outlive the copy.
void tree_copy(HashTable*& dest, const HashTable* source, MemPool& pool, uint32_t counters) {
  if (source == nullptr) return;
  for (uint32_t bucket = 0; bucket < source->size; ++bucket) {
    for (const HashEntry* node = source->buckets[bucket]; node != nullptr; node = node->next) {
      const char* end = node->name + std::strlen(node->name);
      TreeAdd how{node->name, nullptr, true, false, false, &pool, nullptr, counters};
      // Pattern mode makes a missing table or node, so the result is not null when copy_children
      // uses it.
      HashEntry* copy = tree_add(node->name, end, dest, static_cast<ItemData*>(node->data), how);
      copy_children(copy, node, pool, counters);
    }
  }
}

// Gives plainly named nodes the levels below the patterns that match them. Data that finds a named
// node does not look at the patterns beside it, so with "com" and "*" both configured, the
// children of "*" would otherwise be missed under "com".
void tree_graft(HashTable* table, MemPool& pool, uint32_t counters) {
  if (table == nullptr) return;
  for (uint32_t bucket = 1; bucket < table->size; ++bucket) {
    for (HashEntry* node = table->buckets[bucket]; node != nullptr; node = node->next) {
      for (const HashEntry* pattern = table->buckets[0]; pattern != nullptr; pattern = pattern->next) {
        if (wildmatch(node->name, pattern->name, nullptr)) copy_children(node, pattern, pool, counters);
      }
      // The child table is read after the copying, which may have created or replaced it, so
      // grafted levels are grafted in turn.
      tree_graft(child_of(node), pool, counters);
    }
  }
}

DerivedItems* derived_items_new(DerivedCutter cutter, uint8_t kind) {
  auto* derived = new (xalloc(sizeof(DerivedItems))) DerivedItems{};
  derived->table = table_rehash(nullptr, kPlainInitialSize, nullptr);
  derived->cutter = cutter;
  pool_init(derived->pool, 1);
  derived->user = nullptr;
  derived->kind = kind;
  return derived;
}

// Cuts the entry's name into pieces until the cutter sets start to null, and merges the entry's
// figures into the record of each piece. A piece that occurs twice in a name is counted twice.
void derived_add(DerivedItems& derived, HashEntry& entry, const CanonParams& params, const CodeStrings* codes,
                 uint32_t counters) {
  auto* data = static_cast<ItemData*>(entry.data);
  if (data == nullptr || derived.cutter == nullptr) return;
  char* start = nullptr;
  char* end = nullptr;
  for (derived.cutter(start, end, entry.name, derived.user); start != nullptr;
       derived.cutter(start, end, entry.name, derived.user)) {
    // item_lookup takes its name from the pool's latest carve, so nothing may be carved from this
    // pool in between.
    pool_copy(derived.pool, start, static_cast<std::size_t>(end - start));
    HashEntry* found = item_lookup(ItemLookup{&derived.pool, &derived.table, counters, nullptr, kPageUnknown, nullptr,
                                              nullptr, &params, derived.kind},
                                   false);
    // A raw lookup leaves its record in extra. With no include list nothing is unwanted, so
    // blank_item is the one marker to keep figures out of.
    auto* result = static_cast<ItemData*>(found->extra);
    if (result != blank_item) itemdata_merge(*result, *data, codes);
  }
}
