// Where each listed report item should link to: weighted counts of the pages
// met with it in the logfiles, and the one target chosen per item at the end.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/mem_pool.h"
#include "records/date_codes.h"
#include "records/report_tables.h"
#include "records/settings.h"

// Keys and targets are byte strings compared as unsigned bytes, a proper
// prefix first.
//
// A report lists millions of items and the run holds every one of them, so
// each costs its text and a few words: the text is carved from a pool, and
// an item met with no target or one owns no table. A target's name is kept
// once for the whole run, however many items it is met with, and each
// further (item, target) pair is one slot of eight bytes.

// The pages met with one listed item: each target's weighted count.
class TargetCounts {
 public:
  TargetCounts() = default;
  TargetCounts(TargetCounts&& other) noexcept;
  TargetCounts& operator=(TargetCounts&& other) noexcept;
  ~TargetCounts();

  // The count of `target`, 0 when it was never counted.
  uint32_t count_of(std::string_view target) const;
  // Adds `weight`, stopping at the largest count rather than wrapping.
  void add(std::string_view target, uint32_t weight);
  bool empty() const { return size() == 0; }
  // Nothing was ever counted, noted or chosen.
  bool never_met() const { return word_ == 0; }
  std::size_t size() const;
  // A line met the item with an empty referrer ("-"), which counts for no
  // target; kept to tell such an item from one never met.
  void note_empty_target() { set_note(kEmptyTargetSeen); }
  bool empty_target_seen() const { return (notes() & kEmptyTargetSeen) != 0; }
  // A line met the item with a target that may not be linked (a request
  // or referrer off the site and off the web), which counts for nothing.
  void note_unsafe_target() { set_note(kUnsafeTargetSeen); }
  bool unsafe_target_seen() const { return (notes() & kUnsafeTargetSeen) != 0; }
  // Calls visit(target, count) for every target, in no particular order.
  template <typename Visit>
  void for_each(Visit&& visit) const {
    if (is_single()) {
      if (single_id() != kNoTarget) visit(target_name(single_id()), single_count());
      return;
    }
    const std::size_t slots = capacity();
    for (std::size_t i = 0; i < slots; ++i) {
      uint64_t slot = table()[i];
      if (slot != 0) visit(target_name(slot_id(slot)), slot_count(slot));
    }
  }
  // The most-counted target's id (among equal counts the one that sorts
  // first), or kNoTarget when nothing was counted.
  uint32_t best_target() const;
  // The target chosen for the item, or kNoTarget.
  uint32_t chosen() const;
  void choose(uint32_t id);

  static constexpr uint32_t kNoTarget = 0xFFFFFFFFu;
  static std::string_view target_name(uint32_t id);
  static uint32_t target_id(std::string_view name);

 private:
  // Most items are met with one target or none, so the word holds that
  // target itself; a table is made only for a second one:
  //   count << 32 | (id + 1) << 4 | chosen bit | the notes | kSingle
  // with id + 1 = 0 for none yet. A word without kSingle is the address of
  // the table, or 0 before anything was met.
  static constexpr uint64_t kSingle = 1;
  static constexpr uint64_t kSingleChosen = 1u << 3;
  static constexpr int kSingleIdShift = 4;
  static constexpr uint64_t kSingleIdBits = (1u << 28) - 1;
  bool is_single() const { return (word_ & kSingle) != 0; }
  uint32_t single_id() const {
    return static_cast<uint32_t>(word_ >> kSingleIdShift & kSingleIdBits) - 1;
  }
  uint32_t single_count() const { return static_cast<uint32_t>(word_ >> 32); }
  void make_table(std::size_t capacity);

  static uint32_t slot_id(uint64_t slot) { return static_cast<uint32_t>(slot >> 32) - 1; }
  static uint32_t slot_count(uint64_t slot) { return static_cast<uint32_t>(slot); }
  // The table's size follows from how many targets it holds, so it is not
  // stored: 8 slots, doubled whenever more than seven eighths would be used.
  static std::size_t capacity_for(std::size_t used);
  std::size_t capacity() const { return capacity_for(size()); }
  uint64_t* slots() const { return reinterpret_cast<uint64_t*>(word_); }
  uint64_t* table() const { return slots() + 1; }
  std::size_t find_slot(uint32_t id, std::size_t capacity) const;
  void grow_to(std::size_t capacity);

  uint64_t notes() const {
    uint64_t word = is_single() || word_ == 0 ? word_ : slots()[0];
    return word & (kEmptyTargetSeen | kUnsafeTargetSeen);
  }
  void set_note(uint64_t note);

  // The notes have the same bits in a single word and in a table's first
  // word, which holds (chosen id + 1) << 32, the notes and the number of
  // targets; then the table: (id + 1) << 32 | count, 0 where free.
  static constexpr uint64_t kEmptyTargetSeen = 1u << 1;
  static constexpr uint64_t kUnsafeTargetSeen = 1u << 2;
  static constexpr int kSizeShift = 3;
  static constexpr uint64_t kSizeBits = (1u << 29) - 1;
  uint64_t word_ = 0;
};

// Listed item -> its target counts. Items keep the order they were added in.
class AssocMap {
 public:
  AssocMap() = default;
  ~AssocMap();
  AssocMap(const AssocMap&) = delete;
  AssocMap& operator=(const AssocMap&) = delete;

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  void clear();
  // The key's counts, or null.
  TargetCounts* find(std::string_view key);
  const TargetCounts* find(std::string_view key) const;
  // The key's counts, the key added with none when it is absent.
  TargetCounts& operator[](std::string_view key);
  // Adding millions of keys one after the other, a few at a time: each
  // key's place in the index is fetched from memory while the keys before
  // it are added, rather than each waiting for memory in turn. A key is in
  // the map only once add_pending has run; until then the map is as it was.
  void add_soon(std::string_view key);
  void add_pending();
  // The key's place in the order of adding, or kNoKey. `hint` is where it
  // is likely to be (a scan meets the keys in the order they were added).
  static constexpr uint32_t kNoKey = 0xFFFFFFFFu;
  uint32_t index_of(std::string_view key, uint32_t hint = kNoKey) const;
  // Calls visit(key, counts) for every key, in the order they were added.
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (std::size_t i = 0; i < size_; ++i) visit(entry(i).key(), entry(i).counts);
  }
  template <typename Visit>
  void for_each(Visit&& visit) {
    for (std::size_t i = 0; i < size_; ++i) visit(entry(i).key(), entry(i).counts);
  }
  const TargetCounts& counts_at(uint32_t index) const { return entry(index).counts; }
  TargetCounts& counts_at(uint32_t index) { return entry(index).counts; }

  // The counts that lines add to the key: its own, or those kept apart.
  TargetCounts* counts_to_add(std::string_view key);
  // Counts added from now on are kept apart, by the key's place, and the
  // map's own stay as they are (nothing of them is written).
  void count_apart();
  // The counts of the key at `index` that are added to now.
  TargetCounts& counts_to_add_at(uint32_t index) { return apart_ == nullptr ? entry(index).counts : (*apart_)[index]; }
  // Counts are added to the map's own again; those kept apart are gone.
  void count_in_place() { apart_.reset(); }
  // The counts kept apart are added to the map's own, and counts are added
  // there again.
  void fold_counted_apart();
  // Forgets the counts kept apart.
  void forget_counted_apart();
  // Calls visit(place, counts) for every key with counts kept apart.
  template <typename Visit>
  void for_each_counted_apart(Visit&& visit) const {
    if (apart_ == nullptr) return;
    for (const auto& [place, counts] : *apart_) visit(place, counts);
  }

 private:
  // Sixteen bytes: the key's length stands in the pool, just before its
  // text.
  struct Entry {
    const char* text;
    TargetCounts counts;
    std::string_view key() const {
      uint32_t length;
      std::memcpy(&length, text - sizeof length, sizeof length);
      return std::string_view(text, length);
    }
  };
  std::string_view key_of(uint32_t index) const;
  std::size_t find_place(std::string_view key, uint32_t hash) const;
  void grow_index();
  TargetCounts& insert(std::string_view key, uint32_t hash);

  MemPool texts_{};
  // In chunks of 4096 (64 KB): millions of entries never move, nor pass
  // through a copy twice their size, and the table of chunks that finds an
  // entry is small enough to stay in the cache.
  static constexpr int kChunkShift = 12;
  static constexpr std::size_t kChunkEntries = std::size_t{1} << kChunkShift;
  Entry& entry(std::size_t index) { return chunks_[index >> kChunkShift][index & (kChunkEntries - 1)]; }
  const Entry& entry(std::size_t index) const { return chunks_[index >> kChunkShift][index & (kChunkEntries - 1)]; }
  std::vector<std::unique_ptr<Entry[]>> chunks_;
  std::size_t size_ = 0;
  // hash << 32 | (entry index + 1), 0 where free: a probe that meets
  // another key's slot rarely needs to look at that key.
  std::vector<uint64_t> index_;

  // The keys add_soon holds, one after the other, and their hashes.
  static constexpr std::size_t kPendingKeys = 16;
  struct PendingKey {
    uint32_t hash;
    uint32_t length;
  };
  std::string pending_text_;
  PendingKey pending_[kPendingKeys];
  std::size_t pending_count_ = 0;
  // Counts kept apart, by the key's place; null while counting in place.
  std::unique_ptr<std::unordered_map<uint32_t, TargetCounts>> apart_;
};

// The chosen target of each key of one association map (kept with the
// key's counts), and the prefix put before every one of them.
class LinksMap {
 public:
  explicit LinksMap(AssocMap& keys) : keys_(&keys) {}
  // Forgets every choice and the prefix.
  void clear();
  // Links `key` to `target`; a key its map does not hold gets no link.
  void set(std::string_view key, std::string_view target);
  // The chosen target of the key whose counts these are, with the prefix
  // before it, or nothing.
  std::optional<std::string> href_of(const TargetCounts& counts) const;
  std::size_t size() const;
  const std::string& prefix() const { return prefix_; }

 private:
  friend void choose_targets(AssocMap& assoc, LinksMap& links);
  friend void prefix_targets(LinksMap& links, std::string_view prefix);
  AssocMap* keys_;
  std::string prefix_;
};

// Search term -> landing page counts, and failed file -> referring page counts.
extern AssocMap SearchAssoc;
extern AssocMap FailAssoc;
// The chosen target per key.
extern LinksMap SearchLinks;
extern LinksMap FailLinks;

void assoc_clear(AssocMap& map);
// Empties the four maps above, as at start-up. The target names counted so
// far stay known: they are only ever reached through a map's counts.
void assoc_maps_reset();
// A worker reading a piece of the logfiles counts only what its own lines
// add, apart from the counts it was started with, which it never writes:
// the pages of a map with millions of keys stay shared with the process
// that started it. From now on `map` counts apart, and each piece forgets
// what was counted apart for the one before.
void assoc_count_apart(AssocMap& map);
void assoc_forget_counts(AssocMap& map);
// The main process counts apart too while workers share its pages (each
// page it wrote would be copied), and adds what it counted so to the maps'
// own counts once they are gone.
void assoc_fold_apart(AssocMap& map);
// A key already present keeps its counts.
void assoc_add_key(AssocMap& map, std::string_view key);
// A pair is counted in two steps, so that a caller has work to do only once
// it knows the key is listed: the key's counts (null for a key the report
// did not list, which is never created), then 128 >> age added to the
// target's count (ages above 7 weeks count nothing).
TargetCounts* assoc_find(AssocMap& map, std::string_view key);
void assoc_count_target(TargetCounts& counts, std::string_view target, int64_t age);

// The age a line is counted with for `report` (Search Query or Failure):
// whole weeks before `week_to` when the report sorts by a last-seven-days
// measure, otherwise 1 whatever the date.
int64_t assoc_age(const Settings& s, ReportId report, DateCode week_to, DateCode line_time);

// Fills `links` with the most-counted target of each key of `assoc`; among
// equal counts the target that sorts first wins. Keys never counted get no
// entry, and no earlier choice stays.
void choose_targets(AssocMap& assoc, LinksMap& links);
// Every target is found with `prefix` before it. A prefix ending in "/" and
// a target beginning with one share that slash; otherwise the two stand
// side by side with no separator added.
void prefix_targets(LinksMap& links, std::string_view prefix);
