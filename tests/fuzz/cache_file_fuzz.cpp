// libFuzzer harness for the cache-file reader: any bytes as a cache file,
// read into fresh item tables at a memory level the input chooses.
//
// Input: one flags byte (the low two bits are the memory level of every
// item kind; 4 applies FILEEXCLUDE *.gif), then the file. Besides the
// sanitizers: the totals of the entry only grow by what the file's lines
// can give, every entry of an item table carries a record, and its table
// counts it once. Reading is fatal only when memory runs out.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/hash_table.h"
#include "config/config_reader.h"
#include "config/counter_layout.h"
#include "config/include_commands.h"
#include "fuzz_support.h"
#include "input/cache_reader.h"
#include "process/include_list.h"
#include "process/item_data.h"

namespace {

enum Flag : uint8_t { kLevelBits = 3, kExcludeGif = 4 };

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "cache_file_fuzz: %s\n", what);
  std::abort();
}

void check_table(const HashTable* table) {
  uint32_t entries = 0;
  for (uint32_t b = 0; b < table->size; ++b) {
    for (const HashEntry* entry = table->buckets[b]; entry != nullptr; entry = entry->next) {
      ++entries;
      if (entry->data == nullptr) broken("an item entry without a record");
      if (table_bucket(*table, entry->name, false) != b) broken("an item entry in the wrong bucket");
    }
  }
  if (entries != table->count) broken("an item table miscounts its entries");
}

void release_table(HashTable* table) {
  std::free(table->buckets);
  std::free(table);
}

// The range bins are plain arrays that the reader adds to; each input starts
// from their contents after the defaults.
struct SavedBins {
  NumericBin* Settings::*field;
  std::vector<NumericBin> contents;
};

std::vector<SavedBins>& saved_bins(Settings& s) {
  static std::vector<SavedBins> saved;
  if (saved.empty()) {
    for (NumericBin* Settings::*field : {&Settings::size_bins, &Settings::status_bins, &Settings::proctime_bins}) {
      const NumericBin* bins = s.*field;
      std::size_t count = 1;
      while (bins[count - 1].bound > -0.5) ++count;
      saved.push_back({field, std::vector<NumericBin>(bins, bins + count)});
    }
  }
  return saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzRun& run = FuzzRun::get();
  if (size < 2) return 0;
  Settings& s = run.settings();
  std::vector<SavedBins>& bins = saved_bins(s);
  uint8_t flags = data[0];

  ends_in_exit([&] {
    for (uint8_t& level : s.lowmem) level = flags & kLevelBits;
    if (flags & kExcludeGif) {
      std::string pattern = "*.gif";
      include_add(&s.item_include[kFileItem], "FILEEXCLUDE", pattern.data(), nullptr, 1, false, false, false);
    }
    lay_out_counters(s);
    // One slot a day keeps the day store small across the widest dates a
    // file can name.
    s.time_resolution = 1;
    HashTable* tables[kItemKinds];
    for (int kind = 0; kind < kItemKinds; ++kind) {
      tables[kind] = s.item_tables[kind];
      s.item_tables[kind] = table_rehash(nullptr, kPlainInitialSize, nullptr);
    }
    std::FILE* stream = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
    if (stream == nullptr) std::abort();
    LogfileEntry entry;
    std::string name = "fuzz.cache";
    entry.name = name.data();
    auto buffer = std::make_unique<LineBuffer>();
    cache_read(s, *buffer, stream, entry);
    std::fclose(stream);
    if (entry.counts[kSuccessful7] > 0 && entry.latest < entry.earliest) broken("seven-day requests without a time");
    for (int kind = 0; kind < kItemKinds; ++kind) {
      check_table(s.item_tables[kind]);
      release_table(s.item_tables[kind]);
      s.item_tables[kind] = tables[kind];
    }
    if (flags & kExcludeGif) {
      IncludeEntry* added = s.item_include[kFileItem];
      s.item_include[kFileItem] = added->next;
      added->next = nullptr;
      release_include_list(added);
    }
  });
  for (const SavedBins& saved : bins) std::memcpy(s.*saved.field, saved.contents.data(), saved.contents.size() * sizeof(NumericBin));
  run.restore();
  return 0;
}
