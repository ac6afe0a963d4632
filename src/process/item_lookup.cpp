#include "process/item_lookup.h"

#include <cstring>

#include "process/canonicalise.h"
#include "process/include_list.h"
#include "process/item_data.h"
#include "process/regex.h"
#include "records/settings.h"

namespace {

// Where the lookups edit and match names. Items are looked up for the
// cache files and the sub-item trees, one name at a time and never on a
// logfile's line path, so the run needs one such room.
struct LookupRoom {
  char work[kNameWorkSize];
  RegexMatch match;
};

LookupRoom& room() {
  static LookupRoom the_room;
  return the_room;
}

bool passes_include(const char* name, bool page, const ItemLookup& where) {
  return is_included(name, page, where.include, room().match);
}

// A name canonicalisation rejects still counts under no name, if an empty
// name would be counted.
ItemData* rejected_record(const ItemLookup& where) {
  return passes_include("", false, where) ? blank_item : unwanted_item;
}

bool page_of(const char* name, const ItemLookup& where) {
  return is_page(name, where.page_list, static_cast<ItemKind>(where.kind), room().match);
}

ItemData* new_record_if_included(const char* name, bool page, const ItemLookup& where) {
  return passes_include(name, page, where) ? itemdata_new(where.counters, page) : unwanted_item;
}

// The record of the canonical name that is name_pool's latest carve.
ItemData* canonical_record(const ItemLookup& where) {
  ItemLookup canonical = where;
  canonical.pool = &name_pool;
  canonical.page_hint = kPageUnknown;
  return static_cast<ItemData*>(item_lookup(canonical, true)->data);
}

// What a raw name resolves to; `own` is its entry's record when the name is
// already canonical, or null when there is none yet.
ItemData* resolve_raw(const char* name, ItemData* own, const ItemLookup& where) {
  LookupRoom& r = room();
  NameChange result = canonicalise_name(name, name_pool, where.aliases, *where.params, where.kind, r.work, r.match);
  if (result == NameChange::kChanged) return canonical_record(where);
  if (result == NameChange::kRejected) return rejected_record(where);
  if (own != nullptr) return own;
  return new_record_if_included(name, page_of(name, where), where);
}

HashEntry* append_entry(HashEntry** link, char* name, HashTable& table) {
  auto* entry = static_cast<HashEntry*>(pool_carve(entry_pool, sizeof(HashEntry)));
  *entry = HashEntry{name, nullptr, nullptr, nullptr};
  *link = entry;
  ++table.count;
  return entry;
}

}  // namespace

HashEntry* item_lookup(const ItemLookup& where, bool canonical) {
  HashTable*& table = *where.table;
  table_grow_if_needed(table, nullptr);
  char* name = where.pool->carve_start;
  HashEntry** link = &table->buckets[plain_bucket(*table, hash_plain(name))];
  for (; *link != nullptr; link = &(*link)->next) {
    HashEntry* entry = *link;
    if (std::strcmp(entry->name, name) != 0) continue;
    pool_undo(*where.pool);
    if (!canonical && entry->extra == nullptr)
      entry->extra = resolve_raw(entry->name, static_cast<ItemData*>(entry->data), where);
    return entry;
  }
  HashEntry* entry = append_entry(link, name, *table);
  if (canonical) {
    bool page = where.page_hint == kPageUnknown ? page_of(name, where) : where.page_hint == kIsPage;
    // With a known hint the caller has already applied the include test.
    entry->data = where.page_hint == kPageUnknown ? new_record_if_included(name, page, where)
                                                  : itemdata_new(where.counters, page);
    return entry;
  }
  entry->data = entry->extra = resolve_raw(name, nullptr, where);
  return entry;
}
