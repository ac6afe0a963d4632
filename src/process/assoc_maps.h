// Where each listed report item should link to: weighted counts of the pages
// met with it in the logfiles, and the one target chosen per item at the end.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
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
// an item that never occurs in a logfile owns no table. A target's name is
// kept once for the whole run, and each (item, target) pair is one slot of
// eight bytes.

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
  std::size_t size() const { return slots_ == nullptr ? 0 : static_cast<uint32_t>(slots_[0] & kSizeBits); }
  // A line met the item with an empty referrer ("-"), which counts for no
  // target; kept to tell such an item from one never met.
  void note_empty_target();
  bool empty_target_seen() const { return slots_ != nullptr && (slots_[0] & kEmptyTargetSeen) != 0; }
  // A line met the item with a target that may not be linked (a request
  // or referrer off the site and off the web), which counts for nothing.
  void note_unsafe_target();
  bool unsafe_target_seen() const { return slots_ != nullptr && (slots_[0] & kUnsafeTargetSeen) != 0; }
  // Calls visit(target, count) for every target, in no particular order.
  template <typename Visit>
  void for_each(Visit&& visit) const {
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
  uint32_t chosen() const { return slots_ == nullptr ? kNoTarget : static_cast<uint32_t>(slots_[0] >> 32) - 1; }
  void choose(uint32_t id);

  static constexpr uint32_t kNoTarget = 0xFFFFFFFFu;
  static std::string_view target_name(uint32_t id);
  static uint32_t target_id(std::string_view name);

 private:
  static uint32_t slot_id(uint64_t slot) { return static_cast<uint32_t>(slot >> 32) - 1; }
  static uint32_t slot_count(uint64_t slot) { return static_cast<uint32_t>(slot); }
  // The table's size follows from how many targets it holds, so it is not
  // stored: 8 slots, doubled whenever more than seven eighths would be used.
  static std::size_t capacity_for(std::size_t used);
  std::size_t capacity() const { return capacity_for(size()); }
  uint64_t* table() const { return slots_ + 1; }
  std::size_t find_slot(uint32_t id, std::size_t capacity) const;
  void grow_to(std::size_t capacity);

  uint64_t& header();

  // The first word, once there is one: (chosen id + 1) << 32, a bit each
  // for an empty and an unsafe target seen, and the number of targets; then
  // the table: (id + 1) << 32 | count, 0 where free.
  static constexpr uint64_t kEmptyTargetSeen = 1u << 31;
  static constexpr uint64_t kUnsafeTargetSeen = 1u << 30;
  static constexpr uint64_t kSizeBits = kUnsafeTargetSeen - 1;
  uint64_t* slots_ = nullptr;
};

// Listed item -> its target counts. Items keep the order they were added in.
class AssocMap {
 public:
  AssocMap() = default;
  ~AssocMap();
  AssocMap(const AssocMap&) = delete;
  AssocMap& operator=(const AssocMap&) = delete;

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  void clear();
  // The key's counts, or null.
  TargetCounts* find(std::string_view key);
  const TargetCounts* find(std::string_view key) const;
  // The key's counts, the key added with none when it is absent.
  TargetCounts& operator[](std::string_view key);
  // The key's place in the order of adding, or kNoKey. `hint` is where it
  // is likely to be (a scan meets the keys in the order they were added).
  static constexpr uint32_t kNoKey = 0xFFFFFFFFu;
  uint32_t index_of(std::string_view key, uint32_t hint = kNoKey) const;
  // Calls visit(key, counts) for every key, in the order they were added.
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (const Entry& e : entries_) visit(e.key(), e.counts);
  }
  template <typename Visit>
  void for_each(Visit&& visit) {
    for (Entry& e : entries_) visit(e.key(), e.counts);
  }
  const TargetCounts& counts_at(uint32_t index) const { return entries_[index].counts; }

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

  MemPool texts_{};
  // In chunks: millions of entries never move, nor pass through a copy
  // twice their size.
  std::deque<Entry> entries_;
  // hash << 32 | (entry index + 1), 0 where free: a probe that meets
  // another key's slot rarely needs to look at that key.
  std::vector<uint64_t> index_;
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
// Every key's counts emptied and the keys kept: a worker reading one chunk
// of a logfile counts only what its own lines add.
void assoc_forget_counts(AssocMap& map);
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
