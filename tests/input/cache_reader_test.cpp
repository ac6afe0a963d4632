/*
 * Writes small cache files, feeds them to cache_read and checks what arrives: entries in the item
 * tables, range bins, day records and derived search terms. The tests go through the fixture in
 * one order: commands first, then finalise, then read, so the run is prepared with the memory
 * levels, exclusions and engine rules already set. Totals for the file gather in the fixture's
 * entry, the rest in the settings that s points to.
 */
#include "input/cache_reader.h"

#include "input/line_buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/hash_table.h"
#include "config/config_reader.h"
#include "config/finalise.h"
#include "process/item_data.h"
#include "process/item_trees.h"
#include "test_support.h"

namespace {

class CacheReader : public ::testing::Test {
 protected:
  void SetUp() override {
    s = &fresh_settings();
    dir = scratch_dir();
  }
  // Both strings are taken by value, so config_dispatch gets writable text of its own. The closing
  // 1 is the number of arguments; a command with two calls config_dispatch directly.
  void command(std::string keyword, std::string arg) { config_dispatch(*s, keyword.data(), arg.data(), nullptr, 1); }
  void finalise() {
    check_settings(*s);
    prepare_run(*s);
  }
  // Returns void because ASSERT_NE needs it; a failed open ends this helper only, and the calling
  // test goes on.
  void read(const std::string& content) {
    std::string path = write_file(dir + "/test.cache", content);
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    entry.name = path.data();
    auto buffer = std::make_unique<LineBuffer>();
    cache_read(*s, *buffer, stream, entry);
    std::fclose(stream);
  }
  // Null means the name has no entry. An entry marked unwanted gives back the marker instead, so a
  // test for exclusion looks at the table entry itself.
  const ItemData* record(const char* name) {
    const HashEntry* found = plain_entry(s->item_tables[kFileItem], name);
    return found != nullptr ? static_cast<const ItemData*>(found->data) : nullptr;
  }
  // The place of a counter inside the record depends on the item type, so it is looked up in
  // counter_slots.
  uint32_t requests(const ItemData* data) { return data->counters[s->counter_slots[kFileItem][0]]; }

  CapturedErrors errors;
  Settings* s = nullptr;
  std::string dir;
  LogfileEntry entry;
};

// Two lines name /a.html, so its totals must be sums: 3 + 4 = 7 requests and 30 + 40 = 70 bytes.
const std::string kItems =
    "CACHE type 5 produced by quorix\nT\t0\t0\t9\t0\t0\t0\t0\nD\t28944000\t28944100\n"
    "1\t3\t0\t0\t0\t28944010\t0\t0\t28944005\t0\t0\t30\t/a.html\n"
    "1\t4\t0\t0\t0\t28944020\t0\t0\t28944001\t0\t0\t40\t/a.html\n"
    "1\t2\t0\t0\t0\t28944030\t0\t0\t28944002\t0\t0\t20\t/b.gif\n";

TEST_F(CacheReader, ItemLinesReachTheTablesByMemoryLevel) {
  struct Case {
    uint8_t level;
    bool stored;
    bool excluded_entry;  // the excluded name keeps an entry marked unwanted
  };
  for (Case c : {Case{0, true, true}, Case{1, true, true}, Case{2, true, false}, Case{3, false, false}}) {
    // The framework runs SetUp once for the whole test; calling it again gives each memory level
    // settings untouched by the case before.
    SetUp();
    command("FILEEXCLUDE", "*.gif");
    command("FILELOWMEM", std::to_string(c.level));
    finalise();
    read(kItems);
    const ItemData* a = record("/a.html");
    ASSERT_EQ(a != nullptr, c.stored) << int(c.level);
    if (a != nullptr) {
      EXPECT_EQ(requests(a), 7u);
      EXPECT_EQ(a->bytes, 70);
      EXPECT_EQ(a->ispage, 1);
    }
    const HashEntry* b = plain_entry(s->item_tables[kFileItem], "/b.gif");
    EXPECT_EQ(b != nullptr, c.excluded_entry) << int(c.level);
    if (b != nullptr) {
      EXPECT_EQ(b->data, unwanted_item);
    }
    // A name that was not kept has its carve given back.
    if (!c.stored) {
      EXPECT_EQ(cache_name_pool.carve_end, cache_name_pool.carve_start);
    }
  }
}

TEST_F(CacheReader, RangeLinesGoToTheirBins) {
  finalise();
  read("CACHE type 5 produced by quorix\nT\t0\t0\t0\t0\t0\t0\t0\nD\t28944000\t28944100\n"
       "z\t3\t5\t2\t28944050\t500\n"
       "z\t10\t1\t1\t28944060\t1e10\n"
       "c\t404\t7\t28944070\n"
       "c\t404\t1\t28944010\n"
       "P\t15\t2\t1\t28944080\t9\n");
  const NumericBin& size3 = s->size_bins[3];
  EXPECT_EQ(size3.bound, 1024);
  EXPECT_EQ(size3.reqs, 5u);
  EXPECT_EQ(size3.pages, 2u);
  EXPECT_EQ(size3.bytes, 500);
  EXPECT_EQ(size3.first_date, 28944050u);
  // The catch-all class lands in the catch-all bin.
  EXPECT_EQ(s->size_bins[10].bound, -1);
  EXPECT_EQ(s->size_bins[10].reqs, 1u);
  EXPECT_EQ(s->size_bins[0].reqs, 0u);
  // The walk stops only at a bin bounded by 404, so the prepared bins must include one.
  const NumericBin* status = s->status_bins;
  while (status->bound != 404) ++status;
  // The two 404 lines add up, 7 + 1 = 8. The later line has the earlier date, so the first and
  // last dates must come from comparing, not from line order.
  EXPECT_EQ(status->reqs, 8u);
  EXPECT_EQ(status->first_date, 28944010u);
  EXPECT_EQ(status->last_date, 28944070u);
  // Class 15 falls in the bin bounded by 20.
  EXPECT_EQ(s->proctime_bins[2].bound, 20);
  EXPECT_EQ(s->proctime_bins[2].reqs, 2u);
  EXPECT_EQ(s->proctime_bins[2].bytes, 9);
}

TEST_F(CacheReader, AnOldStyleHourIsSpreadOverItsSlots) {
  finalise();
  // Hour 23 of 13 January 2025, with 13 requests, 1 page and 1200 bytes.
  read("CACHE type 2 produced by quorix\n2025011323:13:1:1200\n");
  EXPECT_EQ(entry.counts[kSuccessful], 13u);
  EXPECT_EQ(entry.bytes, 1200);
  // Times are in minutes: twelve shares five minutes apart run from minute 0 to minute 55 of the
  // hour.
  EXPECT_EQ(entry.latest - entry.earliest, 55u);
  uint32_t day = entry.earliest / kMinutesPerDay;
  const DayRecord* record = s->window.day_head;
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(s->window.day_first, day);
  int slots = static_cast<int>(s->time_resolution);
  int32_t total = 0;
  // Thirteen requests do not divide evenly by twelve, so only the sum is checked, whichever slot
  // takes the odd one.
  for (int i = 0; i < slots; ++i) total += record->reqs[i];
  EXPECT_EQ(total, 13);
}

}  // namespace

namespace {

// Found by fuzzing: day totals near the counters' limit.
TEST_F(CacheReader, TotalsNearTheCounterLimitWrap) {
  finalise();
  // One slot a day: the hour's twelve shares of pages meet in it.
  s->time_resolution = 1;
  // The page count is 2^32 - 1, so each share is about 357913941. Only the request count is
  // checked, not the page total.
  read("CACHE type 2 produced by quorix\n2025011322:13:4294967295:1200:1:1:1\n");
  EXPECT_EQ(entry.counts[kSuccessful], 14u);
}

}  // namespace

namespace {

// At the lowest memory level referrers are kept only as the search terms
// the Search Query Report counts.
TEST_F(CacheReader, ReferrersAtTheLowestLevelFeedOnlyTheSearchTerms) {
  command("SEARCHQUERY", "ON");
  command("REFLOWMEM", "3");
  std::string keyword = "SEARCHENGINE", pattern = "*google.*", argument = "q";
  config_dispatch(*s, keyword.data(), pattern.data(), argument.data(), 2);
  finalise();
  read("CACHE type 5 produced by quorix\nT\t0\t0\t0\t0\t0\t0\t0\nD\t28944000\t28944100\n"
       "3\t2\t0\t0\t0\t28944010\t0\t0\t28944005\t0\t0\t0\thttp://www.google.com/search?q=Cheap+Flights\n"
       "3\t5\t0\t0\t0\t28944020\t0\t0\t28944001\t0\t0\t0\thttp://www.google.co.uk/search?hl=en&q=CHEAP+flights\n"
       "3\t1\t0\t0\t0\t28944030\t0\t0\t28944002\t0\t0\t0\thttp://www.example.com/?q=x\n");
  EXPECT_EQ(s->item_tables[kReferrerItem]->count, 0u);
  DerivedItems& queries = *s->rep.derived[kDerivedSearchQueries];
  // Both raw terms lead to the one canonical term.
  HashEntry* term = plain_entry(queries.table, "cheap flights");
  ASSERT_NE(term, nullptr);
  auto* data = static_cast<const ItemData*>(term->data);
  // The search terms use the referrers' counter layout. The two matching lines give 2 + 5 = 7; the
  // example.com line has a q argument too, but its host matches no engine.
  EXPECT_EQ(data->counters[s->counter_slots[kReferrerItem][0]], 7u);
  for (const char* raw : {"Cheap+Flights", "CHEAP+flights"}) {
    HashEntry* entry = plain_entry(queries.table, raw);
    ASSERT_NE(entry, nullptr) << raw;
    // A raw spelling's extra points at the canonical term's record, so both spellings share one
    // set of counts.
    EXPECT_EQ(entry->extra, data) << raw;
  }
  // Two raw spellings and the canonical term; a fourth entry would mean the example.com referrer
  // was let in.
  EXPECT_EQ(queries.table->count, 3u);
}

}  // namespace
