/*
 * Creates, accumulates and copies the counter records behind item names. A record and its counter
 * array are two carves from the same pool, and neither is freed singly here. Figures enter through
 * itemdata_add and move between records through itemdata_merge; both walk code strings and share
 * combine, so dates are kept and counts summed alike on either path. entry_pool must be ready
 * before item_markers_init runs.
 */
#include "process/item_data.h"

#include <cstring>

#include "base/hash_table.h"
#include "base/mem_pool.h"

ItemData* unwanted_item = nullptr;
ItemData* blank_item = nullptr;
ItemData* pattern_record = nullptr;
HashEntry* cache_dummy_entry = nullptr;

namespace {

uint32_t combine(uint32_t counter, uint32_t value, uint8_t source) {
  if (source == kValueLatest) return counter > value ? counter : value;
  if (source == kValueEarliest) {
    // A zero date is no date: it neither wins nor loses.
    if (counter != 0 && value != 0) return counter < value ? counter : value;
    // At least one side is zero here, so the sum is whichever date is set: 0 and 7300 give 7300.
    return counter + value;
  }
  return counter + value;
}

ItemData* carve_record(uint32_t counters, MemPool& pool) {
  auto* record = static_cast<ItemData*>(pool_carve(pool, sizeof(ItemData)));
  // Zero counters still get one slot, so the array is never a carve of zero bytes. The contents
  // are left for the caller to fill.
  record->counters = static_cast<uint32_t*>(pool_carve(pool, (counters == 0 ? 1 : counters) * sizeof(uint32_t)));
  return record;
}

}  // namespace

void item_markers_init() {
  unwanted_item = itemdata_new(kItemCounters, false);
  blank_item = itemdata_new(kItemCounters, false);
  pattern_record = itemdata_new(kItemCounters, false);
  cache_dummy_entry = static_cast<HashEntry*>(pool_carve(entry_pool, sizeof(HashEntry)));
  *cache_dummy_entry = HashEntry{nullptr, itemdata_new(kItemCounters, false), nullptr, nullptr};
}

void item_markers_reset() {
  unwanted_item = blank_item = pattern_record = nullptr;
  cache_dummy_entry = nullptr;
}

ItemData* itemdata_new(uint32_t counters, bool ispage) {
  ItemData* record = carve_record(counters, entry_pool);
  std::memset(record->counters, 0, counters * sizeof(uint32_t));
  record->bytes = 0;
  record->bytes7 = 0;
  record->shared = 1;
  record->ispage = ispage ? 1 : 0;
  return record;
}

void itemdata_add(ItemData& record, const uint32_t values[kItemValues], const uint8_t* codes, bool skip_bytes,
                  double amount) {
  // The first byte of a pair picks the counter and the second the value: (3, 0) adds values[0] to
  // counters[3]. The end bit is tested on the first byte, so counter numbers stay below 128.
  for (const uint8_t* pair = codes; (pair[0] & kCodeEndBit) == 0; pair += 2) {
    uint32_t& counter = record.counters[pair[0]];
    counter = combine(counter, values[pair[1]], pair[1]);
  }
  if (skip_bytes) return;
  record.bytes += amount;
  // The amount counts as recent only when the values hold requests from the last seven days.
  if (values[1] > 0) record.bytes7 += amount;
}

void itemdata_merge(ItemData& into, const ItemData& from, const CodeStrings* codes) {
  if (codes == nullptr) return;
  for (const uint8_t* code : *codes) {
    // Here the second byte only chooses how to combine; the value comes from the same counter of
    // `from`.
    for (const uint8_t* pair = code; (pair[0] & kCodeEndBit) == 0; pair += 2)
      into.counters[pair[0]] = combine(into.counters[pair[0]], from.counters[pair[0]], pair[1]);
  }
  into.bytes += from.bytes;
  into.bytes7 += from.bytes7;
}

ItemData* itemdata_private_copy(const ItemData& from, uint32_t counters, MemPool& pool) {
  ItemData* copy = carve_record(counters, pool);
  // `from` must hold at least `counters` counters, as the copy does not check.
  std::memcpy(copy->counters, from.counters, counters * sizeof(uint32_t));
  copy->bytes = from.bytes;
  copy->bytes7 = from.bytes7;
  copy->shared = 0;
  copy->ispage = from.ispage;
  return copy;
}
