// The counters of one item name, and the two shared markers that stand for
// "not counted" and "counted under no name".
#pragma once

#include <cstdint>

#include "records/settings.h"  // kItemCounters: the request, page and date counters of an item

struct HashEntry;

// Values handed to itemdata_add: 0 requests, 1 requests in the last seven
// days, 2 pages, 3 pages in the last seven days, 4 a latest date, 5 an
// earliest date.
inline constexpr int kItemValues = 6;
inline constexpr uint8_t kValueLatest = 4;
inline constexpr uint8_t kValueEarliest = 5;
// A code string is (counter, source) byte pairs ended by a byte with its top bit set.
inline constexpr uint8_t kCodeEndBit = 0x80;
inline constexpr int kCodeStringBytes = 32;
// Successes, failures, redirections.
using CodeStrings = uint8_t[3][kCodeStringBytes];

struct ItemData {
  double bytes;
  double bytes7;
  uint32_t* counters;
  uint8_t shared;  // 0 on a tree node's private copy, which must never feed a shared record
  uint8_t ispage;
};

// Compared by address: the item is excluded, or its figures go to no name.
extern ItemData* unwanted_item;
extern ItemData* blank_item;
// The record configuration patterns share in the sub-item trees.
extern ItemData* pattern_record;
// The cache reader's scratch entry for items it hands on without storing.
extern HashEntry* cache_dummy_entry;

// Creates the markers and the dummy entry; run once at start-up.
void item_markers_init();
// Forgets them, as before start-up (their records went with entry_pool).
void item_markers_reset();

// Zeroed counters and totals, shared, from entry_pool.
ItemData* itemdata_new(uint32_t counters, bool ispage);

// Accumulates `values` through `codes`: source 4 keeps the later date,
// source 5 the earlier non-zero one, every other source adds.
void itemdata_add(ItemData& record, const uint32_t values[kItemValues], const uint8_t* codes, bool skip_bytes,
                  double amount);

// Folds `from` into `into` counter by counter through all three code
// strings (null: nothing), then adds both byte totals: how tree nodes and
// derived items gather the figures of an item.
void itemdata_merge(ItemData& into, const ItemData& from, const CodeStrings* codes);

// A private copy (shared 0) of `counters` counters, carved from `pool`.
struct MemPool;
ItemData* itemdata_private_copy(const ItemData& from, uint32_t counters, MemPool& pool);
