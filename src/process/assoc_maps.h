// Where each listed report item should link to: weighted counts of the pages
// met with it in the logfiles, and the one target chosen per item at the end.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/report_tables.h"
#include "config/settings.h"
#include "input/date_codes.h"

// Keys and targets are byte strings compared as unsigned bytes, a proper
// prefix first.
//
// The pages met with one listed item: each target's weighted count. An item
// can meet thousands of pages and a run can pair tens of thousands, so a
// target's name is kept once for the whole run and each pair costs one slot
// of eight bytes; a line costs one hashed lookup.
class TargetCounts {
 public:
  // The count of `target`, 0 when it was never counted.
  uint32_t count_of(std::string_view target) const;
  // Adds `weight`, stopping at the largest count rather than wrapping.
  void add(std::string_view target, uint32_t weight);
  bool empty() const { return used_ == 0; }
  // A line met the item with an empty referrer ("-"), which counts for no
  // target; kept to tell such an item from one never met.
  void note_empty_target() { empty_target_seen_ = true; }
  bool empty_target_seen() const { return empty_target_seen_; }
  std::size_t size() const { return used_; }
  // Calls visit(target, count) for every target, in no particular order.
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (uint64_t slot : slots_) {
      if (slot != 0) visit(target_name(slot_id(slot)), slot_count(slot));
    }
  }

 private:
  static uint32_t slot_id(uint64_t slot) { return static_cast<uint32_t>(slot >> 32) - 1; }
  static uint32_t slot_count(uint64_t slot) { return static_cast<uint32_t>(slot); }
  static std::string_view target_name(uint32_t id);
  std::size_t find_slot(uint32_t id) const;
  void grow();

  std::vector<uint64_t> slots_;  // (id + 1) << 32 | count; 0 is free
  std::size_t used_ = 0;
  bool empty_target_seen_ = false;
};

using AssocMap = std::map<std::string, TargetCounts, std::less<>>;
using LinksMap = std::map<std::string, std::string, std::less<>>;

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
// A key already present keeps its counts.
void assoc_add_key(AssocMap& map, std::string_view key);
// Adds 128 >> age to (key, target). Ages above 7 weeks count nothing, and a
// key the report did not list is never created.
void assoc_count(AssocMap& map, std::string_view key, std::string_view target, int64_t age);

// The two halves of assoc_count, for a caller that has work to do only
// once it knows the key is listed: the key's counts or null, and the count.
TargetCounts* assoc_find(AssocMap& map, std::string_view key);
void assoc_count_target(TargetCounts& counts, std::string_view target, int64_t age);

// The age a line is counted with for `report` (Search Query or Failure):
// whole weeks before `week_to` when the report sorts by a last-seven-days
// measure, otherwise 1 whatever the date.
int64_t assoc_age(const Settings& s, ReportId report, DateCode week_to, DateCode line_time);

// Fills `links` with the most-counted target of each key; among equal counts
// the target that sorts first wins. Keys never counted get no entry.
void choose_targets(const AssocMap& assoc, LinksMap& links);
// Joined as they stand: no separator is added or removed.
void prefix_targets(LinksMap& links, std::string_view prefix);
// The chosen target, or null.
const std::string* links_find(const LinksMap& links, std::string_view key);
