#include "process/assoc_maps.h"

#include <cstdlib>
#include <cstring>
#include <deque>

#include "base/mem_pool.h"

AssocMap SearchAssoc;
AssocMap FailAssoc;
LinksMap SearchLinks{SearchAssoc};
LinksMap FailLinks{FailAssoc};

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
constexpr std::size_t kSmallestTable = 8;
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
uint32_t TargetCounts::target_id(std::string_view name) { return target_names().find_or_add(name); }

TargetCounts::TargetCounts(TargetCounts&& other) noexcept : slots_(other.slots_) { other.slots_ = nullptr; }

TargetCounts& TargetCounts::operator=(TargetCounts&& other) noexcept {
  if (this != &other) {
    std::free(slots_);
    slots_ = other.slots_;
    other.slots_ = nullptr;
  }
  return *this;
}

TargetCounts::~TargetCounts() { std::free(slots_); }

std::size_t TargetCounts::capacity_for(std::size_t used) {
  if (used == 0) return 0;
  // Linear probing stays short up to seven eighths full.
  std::size_t capacity = kSmallestTable;
  while (used * 8 > capacity * 7) capacity *= 2;
  return capacity;
}

std::size_t TargetCounts::find_slot(uint32_t id, std::size_t capacity) const {
  const uint64_t* slots = table();
  std::size_t mask = capacity - 1;
  std::size_t at = spread(id) & mask;
  while (slots[at] != 0 && slot_id(slots[at]) != id) at = (at + 1) & mask;
  return at;
}

void TargetCounts::grow_to(std::size_t capacity) {
  const std::size_t used = size();
  const std::size_t old_capacity = capacity_for(used);
  uint64_t* old = slots_;
  slots_ = static_cast<uint64_t*>(xalloc((capacity + 1) * sizeof(uint64_t)));
  std::memset(slots_, 0, (capacity + 1) * sizeof(uint64_t));
  slots_[0] = old != nullptr ? old[0] : 0;
  for (std::size_t i = 0; i < old_capacity; ++i) {
    uint64_t slot = old[i + 1];
    if (slot != 0) table()[find_slot(slot_id(slot), capacity)] = slot;
  }
  std::free(old);
}

uint32_t TargetCounts::count_of(std::string_view target) const {
  if (empty()) return 0;
  uint32_t id = target_names().find(target);
  if (id == TargetNames::kNone) return 0;
  uint64_t slot = table()[find_slot(id, capacity())];
  return slot == 0 ? 0 : slot_count(slot);
}

void TargetCounts::add(std::string_view target, uint32_t weight) {
  uint32_t id = target_names().find_or_add(target);
  std::size_t capacity = this->capacity();
  if (capacity > 0) {
    uint64_t& slot = table()[find_slot(id, capacity)];
    if (slot != 0) {
      slot = (slot & ~0xFFFFFFFFull) | saturating_add(slot_count(slot), weight);
      return;
    }
  }
  std::size_t needed = capacity_for(size() + 1);
  if (needed != capacity) grow_to(needed);
  table()[find_slot(id, needed)] = (static_cast<uint64_t>(id) + 1) << 32 | weight;
  ++slots_[0];
}

uint64_t& TargetCounts::header() {
  if (slots_ == nullptr) {
    slots_ = static_cast<uint64_t*>(xalloc(sizeof(uint64_t)));
    slots_[0] = 0;
  }
  return slots_[0];
}

void TargetCounts::choose(uint32_t id) {
  if (slots_ == nullptr && id == kNoTarget) return;
  uint64_t& word = header();
  word = static_cast<uint64_t>(id + 1u) << 32 | (word & 0xFFFFFFFFu);
}

void TargetCounts::note_empty_target() { header() |= kEmptyTargetSeen; }

void TargetCounts::note_unsafe_target() { header() |= kUnsafeTargetSeen; }

uint32_t TargetCounts::best_target() const {
  uint32_t best = kNoTarget;
  uint32_t best_count = 0;
  // As a walk in target order keeping only strictly greater counts would:
  // among equal counts the target that sorts first.
  const std::size_t slots = capacity();
  for (std::size_t i = 0; i < slots; ++i) {
    uint64_t slot = table()[i];
    if (slot == 0) continue;
    uint32_t id = slot_id(slot);
    uint32_t count = slot_count(slot);
    if (count > best_count || (count == best_count && best != kNoTarget && target_name(id) < target_name(best))) {
      best = id;
      best_count = count;
    }
  }
  return best_count > 0 ? best : kNoTarget;
}

AssocMap::~AssocMap() { clear(); }

void AssocMap::clear() {
  entries_.clear();
  index_.clear();
  pool_release(texts_);
}

std::string_view AssocMap::key_of(uint32_t index) const {
  const Entry& e = entries_[index];
  return e.key();
}

std::size_t AssocMap::find_place(std::string_view key, uint32_t hash) const {
  std::size_t mask = index_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    uint64_t slot = index_[at];
    if (slot == 0) return at;
    if (static_cast<uint32_t>(slot >> 32) == hash && key_of(static_cast<uint32_t>(slot) - 1) == key) return at;
  }
}

void AssocMap::grow_index() {
  std::vector<uint64_t> old;
  old.swap(index_);
  std::size_t size = old.empty() ? 1024 : old.size() * 2;
  index_.assign(size, 0);
  for (uint64_t slot : old) {
    if (slot == 0) continue;
    std::size_t at = (slot >> 32) & (size - 1);
    while (index_[at] != 0) at = (at + 1) & (size - 1);
    index_[at] = slot;
  }
}

uint32_t AssocMap::index_of(std::string_view key, uint32_t hint) const {
  if (hint < entries_.size() && key_of(hint) == key) return hint;
  if (index_.empty()) return kNoKey;
  uint64_t slot = index_[find_place(key, hash_of(key))];
  return slot == 0 ? kNoKey : static_cast<uint32_t>(slot) - 1;
}

TargetCounts* AssocMap::find(std::string_view key) {
  uint32_t index = index_of(key);
  return index == kNoKey ? nullptr : &entries_[index].counts;
}

const TargetCounts* AssocMap::find(std::string_view key) const {
  uint32_t index = index_of(key);
  return index == kNoKey ? nullptr : &entries_[index].counts;
}

TargetCounts& AssocMap::operator[](std::string_view key) {
  // Linear probing stays short up to three quarters full.
  if ((entries_.size() + 1) * 4 > index_.size() * 3) grow_index();
  uint32_t hash = hash_of(key);
  std::size_t at = find_place(key, hash);
  if (index_[at] != 0) return entries_[static_cast<uint32_t>(index_[at]) - 1].counts;
  const uint32_t length = static_cast<uint32_t>(key.size());
  char* text = static_cast<char*>(pool_carve(texts_, sizeof length + key.size() + 1)) + sizeof length;
  std::memcpy(text - sizeof length, &length, sizeof length);
  std::memcpy(text, key.data(), key.size());
  text[key.size()] = '\0';
  entries_.push_back(Entry{text, TargetCounts{}});
  index_[at] = static_cast<uint64_t>(hash) << 32 | entries_.size();
  return entries_.back().counts;
}

void LinksMap::clear() {
  keys_->for_each([](std::string_view, TargetCounts& counts) { counts.choose(TargetCounts::kNoTarget); });
  prefix_.clear();
}

void LinksMap::set(std::string_view key, std::string_view target) {
  if (TargetCounts* counts = keys_->find(key)) counts->choose(TargetCounts::target_id(target));
}

std::optional<std::string> LinksMap::href_of(const TargetCounts& counts) const {
  uint32_t chosen = counts.chosen();
  if (chosen == TargetCounts::kNoTarget) return std::nullopt;
  std::string_view target = TargetCounts::target_name(chosen);
  if (!prefix_.empty() && prefix_.back() == '/' && !target.empty() && target.front() == '/') target.remove_prefix(1);
  std::string href;
  href.reserve(prefix_.size() + target.size());
  href += prefix_;
  href += target;
  return href;
}

std::size_t LinksMap::size() const {
  std::size_t linked = 0;
  keys_->for_each(
      [&](std::string_view, const TargetCounts& counts) { linked += counts.chosen() != TargetCounts::kNoTarget; });
  return linked;
}

void assoc_clear(AssocMap& map) { map.clear(); }

void assoc_maps_reset() {
  SearchAssoc.clear();
  FailAssoc.clear();
  SearchLinks.clear();
  FailLinks.clear();
}

void assoc_forget_counts(AssocMap& map) {
  map.for_each([](std::string_view, TargetCounts& counts) { counts = TargetCounts{}; });
}

void assoc_add_key(AssocMap& map, std::string_view key) { map[key]; }

TargetCounts* assoc_find(AssocMap& map, std::string_view key) { return map.find(key); }

void assoc_count_target(TargetCounts& counts, std::string_view target, int64_t age) {
  if (age > kOldestCountedAge) return;
  if (age < 0) age = 0;
  counts.add(target, kFreshWeight >> age);
}

int64_t assoc_age(const Settings& s, ReportId report, DateCode week_to, DateCode line_time) {
  if (!sorts_by_last_seven_days(s.rep.sortby[generic_index(report)])) return kAgeWhateverTheDate;
  // Unsigned on purpose: a line after week_to wraps to a huge age and is
  // not counted.
  return static_cast<DateCode>(week_to - line_time) / kMinutesPerWeek;
}

void choose_targets(AssocMap& assoc, LinksMap& links) {
  links.keys_ = &assoc;
  links.prefix_.clear();
  assoc.for_each([](std::string_view, TargetCounts& counts) { counts.choose(counts.best_target()); });
}

void prefix_targets(LinksMap& links, std::string_view prefix) { links.prefix_ = prefix; }

