#include "process/assoc_maps.h"

#include <cstring>
#include <deque>

#include "base/mem_pool.h"

AssocMap SearchAssoc;
AssocMap FailAssoc;
LinksMap SearchLinks;
LinksMap FailLinks;

namespace {

constexpr int64_t kOldestCountedAge = 7;
constexpr uint32_t kFreshWeight = 128;
// Unless the report sorts by a last-seven-days measure, every line counts
// alike (64), whatever its date.
constexpr int64_t kAgeWhateverTheDate = 1;
constexpr DateCode kMinutesPerWeek = 10080;

// Sort criteria under which recent lines weigh more.
constexpr uint8_t kLastSevenDayCriteria[] = {kSortRequests7, kSortPages7, kSortBytes7};

bool sorts_by_last_seven_days(uint8_t criterion) {
  for (uint8_t c : kLastSevenDayCriteria) {
    if (c == criterion) return true;
  }
  return false;
}

// A busy item over a long run could pass 2^32; wrapping would demote the
// most-counted target, so the count stops at the top instead.
uint32_t saturating_add(uint32_t count, uint32_t weight) {
  return count > UINT32_MAX - weight ? UINT32_MAX : count + weight;
}

uint32_t hash_of(std::string_view text) { return static_cast<uint32_t>(std::hash<std::string_view>{}(text)); }
std::size_t spread(uint32_t id) { return static_cast<std::size_t>(id) * 0x9E3779B97F4A7C15ull >> 20; }

// Every target name counted in the run, once: an id per distinct name.
class TargetNames {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  uint32_t find(std::string_view name) const {
    if (index_.empty()) return kNone;
    uint32_t hash = hash_of(name);
    std::size_t mask = index_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      uint32_t id = index_[at];
      if (id == kNone) return kNone;
      if (names_[id].hash == hash && view(id) == name) return id;
    }
  }

  uint32_t find_or_add(std::string_view name) {
    if (names_.size() * 4 >= index_.size() * 3) grow();
    uint32_t hash = hash_of(name);
    std::size_t mask = index_.size() - 1;
    std::size_t at = hash & mask;
    for (;; at = (at + 1) & mask) {
      uint32_t id = index_[at];
      if (id == kNone) break;
      if (names_[id].hash == hash && view(id) == name) return id;
    }
    char* text = pool_copy(pool_, name.data(), name.size());
    names_.push_back(Name{text, static_cast<uint32_t>(name.size()), hash});
    index_[at] = static_cast<uint32_t>(names_.size() - 1);
    return index_[at];
  }

  std::string_view view(uint32_t id) const { return std::string_view(names_[id].text, names_[id].length); }

 private:
  struct Name {
    const char* text;
    uint32_t length;
    uint32_t hash;
  };

  void grow() {
    std::size_t size = index_.empty() ? 1024 : index_.size() * 2;
    index_.assign(size, kNone);
    for (uint32_t id = 0; id < names_.size(); ++id) {
      std::size_t at = names_[id].hash & (size - 1);
      while (index_[at] != kNone) at = (at + 1) & (size - 1);
      index_[at] = id;
    }
  }

  MemPool pool_{};  // alignment 1: names are bytes
  // In chunks: a run's names never move, nor pass through a copy twice their size.
  std::deque<Name> names_;
  std::vector<uint32_t> index_;
};

TargetNames& target_names() {
  static TargetNames names;
  return names;
}

}  // namespace

std::string_view TargetCounts::target_name(uint32_t id) { return target_names().view(id); }

std::size_t TargetCounts::find_slot(uint32_t id) const {
  std::size_t mask = slots_.size() - 1;
  std::size_t at = spread(id) & mask;
  while (slots_[at] != 0 && slot_id(slots_[at]) != id) at = (at + 1) & mask;
  return at;
}

void TargetCounts::grow() {
  std::vector<uint64_t> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 8 : old.size() * 2, 0);
  for (uint64_t slot : old) {
    if (slot != 0) slots_[find_slot(slot_id(slot))] = slot;
  }
}

uint32_t TargetCounts::count_of(std::string_view target) const {
  if (used_ == 0) return 0;
  uint32_t id = target_names().find(target);
  if (id == TargetNames::kNone) return 0;
  uint64_t slot = slots_[find_slot(id)];
  return slot == 0 ? 0 : slot_count(slot);
}

void TargetCounts::add(std::string_view target, uint32_t weight) {
  // Linear probing stays short up to seven eighths full.
  if ((used_ + 1) * 8 > slots_.size() * 7) grow();
  uint32_t id = target_names().find_or_add(target);
  uint64_t& slot = slots_[find_slot(id)];
  if (slot == 0) {
    slot = (static_cast<uint64_t>(id) + 1) << 32 | weight;
    ++used_;
  } else {
    slot = (slot & ~0xFFFFFFFFull) | saturating_add(slot_count(slot), weight);
  }
}

void assoc_clear(AssocMap& map) { map.clear(); }

void assoc_maps_reset() {
  SearchAssoc.clear();
  FailAssoc.clear();
  SearchLinks.clear();
  FailLinks.clear();
}

void assoc_add_key(AssocMap& map, std::string_view key) {
  if (map.find(key) == map.end()) map.emplace(std::string(key), TargetCounts{});
}

TargetCounts* assoc_find(AssocMap& map, std::string_view key) {
  auto entry = map.find(key);
  return entry == map.end() ? nullptr : &entry->second;
}

void assoc_count_target(TargetCounts& counts, std::string_view target, int64_t age) {
  if (age > kOldestCountedAge) return;
  if (age < 0) age = 0;
  counts.add(target, kFreshWeight >> age);
}

void assoc_count(AssocMap& map, std::string_view key, std::string_view target, int64_t age) {
  if (age > kOldestCountedAge) return;
  TargetCounts* counts = assoc_find(map, key);
  if (counts != nullptr) assoc_count_target(*counts, target, age);
}

int64_t assoc_age(const Settings& s, ReportId report, DateCode week_to, DateCode line_time) {
  if (!sorts_by_last_seven_days(s.rep.sortby[generic_index(report)])) return kAgeWhateverTheDate;
  // Unsigned on purpose: a line after week_to wraps to a huge age and is
  // not counted.
  return static_cast<DateCode>(week_to - line_time) / kMinutesPerWeek;
}

void choose_targets(const AssocMap& assoc, LinksMap& links) {
  links.clear();
  for (const auto& [key, counts] : assoc) {
    std::string_view best;
    uint32_t best_count = 0;
    // As a walk in target order keeping only strictly greater counts would:
    // among equal counts the target that sorts first.
    counts.for_each([&](std::string_view target, uint32_t count) {
      if (count > best_count || (count == best_count && target < best)) {
        best = target;
        best_count = count;
      }
    });
    if (best_count > 0) links.emplace_hint(links.end(), key, std::string(best));
  }
}

void prefix_targets(LinksMap& links, std::string_view prefix) {
  for (auto& entry : links) entry.second.insert(0, prefix);
}

const std::string* links_find(const LinksMap& links, std::string_view key) {
  auto found = links.find(key);
  return found == links.end() ? nullptr : &found->second;
}
