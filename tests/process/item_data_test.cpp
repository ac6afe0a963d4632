/*
 * Checks the records that hold an item's counters: how a new one starts out, and how itemdata_add
 * merges a set of values into one under the control of a code string.
 */
#include "process/item_data.h"

#include <gtest/gtest.h>

#include "base/hash_table.h"
#include "test_support.h"

namespace {

// The two special records must be distinct objects, because callers tell them apart by address.
TEST(ItemData, NewRecordsAreZeroedAndShared) {
  fresh_settings();
  ItemData* record = itemdata_new(kItemCounters, true);
  for (uint32_t i = 0; i < kItemCounters; ++i) EXPECT_EQ(record->counters[i], 0u);
  EXPECT_EQ(record->shared, 1);
  EXPECT_EQ(record->ispage, 1);
  EXPECT_NE(unwanted_item, blank_item);
  EXPECT_NE(cache_dummy_entry->data, nullptr);
}

// The codes are pairs of counter and value index, ended by 255: value 0 is added to counter 0,
// value 2 to counter 1. In the second row 5 + 1 gives 6, 2 + 1 gives 3, the later date 300 stays
// and the earlier 100 replaces 200.
TEST(ItemData, CodeStringsAddKeepTheLatestAndTheEarliestDate) {
  fresh_settings();
  // Requests, pages, latest, earliest.
  const uint8_t codes[] = {0, 0, 1, 2, 2, kValueLatest, 3, kValueEarliest, 255};
  struct Case {
    uint32_t before[4];
    uint32_t values[kItemValues];
    uint32_t after[4];
    double bytes7;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {5, 0, 2, 0, 300, 200}, {5, 2, 300, 200}, 0},
      {{5, 2, 300, 200}, {1, 1, 1, 0, 250, 100}, {6, 3, 300, 100}, 10},
      // A zero date on either side is no date.
      {{5, 2, 300, 0}, {1, 0, 0, 0, 400, 150}, {6, 2, 400, 150}, 0},
      {{5, 2, 300, 150}, {1, 0, 0, 0, 0, 0}, {6, 2, 300, 150}, 0},
  };
  for (const Case& c : cases) {
    ItemData* record = itemdata_new(4, false);
    for (int i = 0; i < 4; ++i) record->counters[i] = c.before[i];
    itemdata_add(*record, c.values, codes, false, 10);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(record->counters[i], c.after[i]) << i;
    EXPECT_EQ(record->bytes, 10);
    EXPECT_EQ(record->bytes7, c.bytes7);
    // With the flag true, the same call must leave the byte total at 10.
    itemdata_add(*record, c.values, codes, true, 10);
    EXPECT_EQ(record->bytes, 10);
  }
}

}  // namespace
