// The item tables: one entry per distinct name, raw or canonical, whose
// decision (its ItemData, or a marker) is made once and kept in the entry.
#pragma once

#include <cstdint>

#include "base/hash_table.h"
#include "base/mem_pool.h"

struct IncludeEntry;
struct AliasEntry;
struct CanonParams;

enum PageHint : int8_t { kPageUnknown = -1, kNotPage = 0, kIsPage = 1 };

// Where and how a name is looked up.
struct ItemLookup {
  MemPool* pool;  // whose most recent carve is the name
  HashTable** table;
  uint32_t counters;
  const IncludeEntry* include;
  int8_t page_hint;  // PageHint
  const IncludeEntry* page_list;
  const AliasEntry* aliases;
  const CanonParams* params;
  uint8_t kind;  // ItemKind, or a derived kind of canonicalise_name
};

// A canonical name's record is its entry's data; a raw name's is its
// entry's extra, which leads to the record of its canonical form.
// Canonicalisation, aliasing and the include test run once per distinct
// name; a name found again gives its carve back.
HashEntry* item_lookup(const ItemLookup& where, bool canonical);
