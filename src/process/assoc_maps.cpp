/*
 * Counts which targets are met with each listed report item, then turns those counts into one link
 * per item. Keys are listed first, through add_soon and add_pending or operator[]; log lines then
 * look a key up with assoc_find and add weight with assoc_count_target. At the end choose_targets
 * picks the heaviest target of each key, prefix_targets sets what stands before it, and href_of
 * joins the two. Target names sit in one process-wide table and travel as ids, so counts and
 * choices pack into integers. A choice is stored with the key's counts, so a LinksMap depends on
 * its AssocMap staying alive.
 */
#include "process/assoc_maps.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "base/mem_pool.h"

AssocMap SearchAssoc;
AssocMap FailAssoc;
LinksMap SearchLinks{SearchAssoc};
LinksMap FailLinks{FailAssoc};

namespace {

// With a fresh weight of 128, age 7 still adds 128 >> 7 = 1; one week more would add nothing.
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

// Eight bytes at a time, then mixed so that the low bits, which place a key
// in its table, depend on every byte: millions of report items are hashed
// before the first logfile line.
uint32_t hash_of(std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  // The length goes into the seed, so texts that differ only in trailing zero bytes start from
  // different states.
  uint64_t hash = 0x9E3779B97F4A7C15ull ^ left;
  for (; left >= 8; p += 8, left -= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 31;
  }
  uint64_t tail = 0;
  if (text.size() >= 8) {
    // The last eight bytes, some of them hashed already.
    std::memcpy(&tail, text.data() + text.size() - 8, sizeof tail);
  } else {
    // A text under eight bytes is assembled byte by byte, because an eight-byte load would read
    // past its end.
    for (std::size_t i = 0; i < left; ++i) tail |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  }
  hash = (hash ^ tail) * 0x94D049BB133111EBull;
  hash ^= hash >> 29;
  hash *= 0xBF58476D1CE4E5B9ull;
  return static_cast<uint32_t>(hash ^ hash >> 32);
}
constexpr std::size_t kSmallestTable = 8;
// Ids are handed out consecutively; the multiplication scatters them, and the shift brings better
// mixed middle bits down to where find_slot's mask takes them.
std::size_t spread(uint32_t id) { return static_cast<std::size_t>(id) * 0x9E3779B97F4A7C15ull >> 20; }

// Every target name counted in the run, once: an id per distinct name.
class TargetNames {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // Looks a name up without adding it. The probe ends because find_or_add keeps at least a quarter
  // of the index free, so an empty slot is always reached.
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
    // Growing comes before the mask and the probe, since it moves every slot. With no index yet, 0
    // >= 0 holds and the first 1024 slots are made; at 768 names they double to 2048.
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
    // The id is the name's position in names_, which only grows, so an id stays valid for the
    // whole run.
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
      // The stored hash places each name again without reading its text, and no comparison is
      // needed because the names are already distinct.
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

// The source goes back to 0, the never-met state, so that its destructor does not free the table
// now owned here.
TargetCounts::TargetCounts(TargetCounts&& other) noexcept : word_(other.word_) { other.word_ = 0; }

TargetCounts& TargetCounts::operator=(TargetCounts&& other) noexcept {
  if (this != &other) {
    // A word of 0 is not single either; slots() is then null, and freeing null does nothing.
    if (!is_single()) std::free(slots());
    word_ = other.word_;
    other.word_ = 0;
  }
  return *this;
}

TargetCounts::~TargetCounts() {
  if (!is_single()) std::free(slots());
}

std::size_t TargetCounts::size() const {
  if (is_single()) return single_id() != kNoTarget ? 1 : 0;
  // The number of targets fills bits 3 to 31 of the header: above the notes, below the chosen id
  // in the upper half.
  return word_ == 0 ? 0 : static_cast<std::size_t>(slots()[0] >> kSizeShift & kSizeBits);
}

void TargetCounts::set_note(uint64_t note) {
  // A note alone turns an untouched item into a single word without a target: size() stays 0, but
  // never_met() becomes false.
  if (word_ == 0) word_ = kSingle;
  if (is_single())
    word_ |= note;
  else
    slots()[0] |= note;
}

// Gives 8 slots for 7 targets, as (56 + 6) / 7 = 8, and 16 for 8 targets, as (64 + 6) / 7 = 10
// rounds up to 16. Since capacity() recomputes this from the stored size, a table must always be
// allocated with exactly the size this returns.
std::size_t TargetCounts::capacity_for(std::size_t used) {
  if (used == 0) return 0;
  // Linear probing stays short up to seven eighths full: the smallest
  // power of two from kSmallestTable with used * 8 <= capacity * 7, worked
  // out at once as it is asked for on every count of a new target.
  return std::max(kSmallestTable, std::bit_ceil((used * 8 + 6) / 7));
}

// The single word becomes a table of `capacity` slots holding what it held.
void TargetCounts::make_table(std::size_t capacity) {
  // The single word is read out in full before word_ is overwritten with the table's address.
  const uint64_t single = word_;
  const uint32_t id = single_id();
  const uint32_t count = single_count();
  auto* slots = static_cast<uint64_t*>(xalloc((capacity + 1) * sizeof(uint64_t)));
  std::memset(slots, 0, (capacity + 1) * sizeof(uint64_t));
  const bool chosen = (single & kSingleChosen) != 0;
  slots[0] = (chosen ? static_cast<uint64_t>(id + 1u) << 32 : 0) | (single & (kEmptyTargetSeen | kUnsafeTargetSeen));
  // The allocation is aligned for eight-byte words, so the address has its lowest bit clear and
  // cannot be taken for kSingle.
  word_ = reinterpret_cast<uint64_t>(slots);
  if (id == kNoTarget) return;
  table()[find_slot(id, capacity)] = (static_cast<uint64_t>(id) + 1) << 32 | count;
  slots[0] += 1u << kSizeShift;
}

// Returns the slot holding `id`, or the free slot where it belongs. `capacity` must be a nonzero
// power of two and the table must have a free slot, or the probe would not end. It is passed in
// because the stored size may not yet match the table while one is being built.
std::size_t TargetCounts::find_slot(uint32_t id, std::size_t capacity) const {
  const uint64_t* slots = table();
  std::size_t mask = capacity - 1;
  std::size_t at = spread(id) & mask;
  while (slots[at] != 0 && slot_id(slots[at]) != id) at = (at + 1) & mask;
  return at;
}

void TargetCounts::grow_to(std::size_t capacity) {
  // The old capacity follows from the size in the header, so callers raise the size only after
  // growing; raised earlier, it could make this loop read past the old table.
  const std::size_t old_capacity = this->capacity();
  uint64_t* old = slots();
  auto* grown = static_cast<uint64_t*>(xalloc((capacity + 1) * sizeof(uint64_t)));
  std::memset(grown, 0, (capacity + 1) * sizeof(uint64_t));
  // The header carries the choice, the notes and the size over unchanged.
  grown[0] = old[0];
  word_ = reinterpret_cast<uint64_t>(grown);
  for (std::size_t i = 0; i < old_capacity; ++i) {
    uint64_t slot = old[i + 1];
    if (slot != 0) table()[find_slot(slot_id(slot), capacity)] = slot;
  }
  std::free(old);
}

uint32_t TargetCounts::count_of(std::string_view target) const {
  // Besides saving the lookup, this keeps find_slot from being called on a table without slots,
  // where its mask would wrap.
  if (empty()) return 0;
  uint32_t id = target_names().find(target);
  if (id == TargetNames::kNone) return 0;
  if (is_single()) return single_id() == id ? single_count() : 0;
  uint64_t slot = table()[find_slot(id, capacity())];
  return slot == 0 ? 0 : slot_count(slot);
}

// Tries the cheapest form first: raise the single target's count, then fill an empty single word,
// and only then use a table. The table path raises an existing slot or takes a new one, growing
// beforehand if needed.
void TargetCounts::add(std::string_view target, uint32_t weight) {
  uint32_t id = target_names().find_or_add(target);
  if (word_ == 0) word_ = kSingle;
  if (is_single()) {
    if (single_id() == id) {
      // Only the upper half is the count; the lower half, with id, choice, notes and kSingle, is
      // put back as it was.
      word_ = static_cast<uint64_t>(saturating_add(single_count(), weight)) << 32 | static_cast<uint32_t>(word_);
      return;
    }
    // The word has 28 bits for id + 1, so a larger id goes to a table even when it is the item's
    // first target.
    if (single_id() == kNoTarget && id < kSingleIdBits) {
      word_ |= static_cast<uint64_t>(weight) << 32 | (static_cast<uint64_t>(id) + 1) << kSingleIdShift;
      return;
    }
    make_table(capacity_for(size() + 1));
  }
  std::size_t capacity = this->capacity();
  // A table may be a header alone, with no slots, when choose made it for an item without targets.
  if (capacity > 0) {
    uint64_t& slot = table()[find_slot(id, capacity)];
    if (slot != 0) {
      // The sum saturates within the lower 32 bits, so it cannot carry into the id above it.
      slot = (slot & ~0xFFFFFFFFull) | saturating_add(slot_count(slot), weight);
      return;
    }
  }
  std::size_t needed = capacity_for(size() + 1);
  if (needed != capacity) grow_to(needed);
  table()[find_slot(id, needed)] = (static_cast<uint64_t>(id) + 1) << 32 | weight;
  slots()[0] += 1u << kSizeShift;
}

uint32_t TargetCounts::chosen() const {
  if (is_single()) return (word_ & kSingleChosen) != 0 ? single_id() : kNoTarget;
  // An upper half of 0 means no choice: subtracting 1 wraps it to kNoTarget.
  return word_ == 0 ? kNoTarget : static_cast<uint32_t>(slots()[0] >> 32) - 1;
}

// Records a choice without touching any count. A single word can only mark its own target as
// chosen; any other id needs the header of a table, which has room for an id that was never
// counted for this item.
void TargetCounts::choose(uint32_t id) {
  if (word_ == 0) {
    if (id == kNoTarget) return;
    word_ = kSingle;
  }
  if (is_single()) {
    if (id == kNoTarget) {
      word_ &= ~kSingleChosen;
      return;
    }
    if (id == single_id()) {
      word_ |= kSingleChosen;
      return;
    }
    // With no target counted the capacity is 0, and the table consists of its header word alone.
    make_table(capacity_for(size()));
  }
  uint64_t& header = slots()[0];
  // For kNoTarget, id + 1u wraps to 0, which clears the choice; the lower half keeps the notes and
  // the size.
  header = static_cast<uint64_t>(id + 1u) << 32 | (header & 0xFFFFFFFFu);
}

uint32_t TargetCounts::best_target() const {
  if (is_single()) return single_count() > 0 ? single_id() : kNoTarget;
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
    // Slot order depends on ids and table size, so ties are settled by name to keep the result
    // independent of the order in which targets were met.
    if (count > best_count || (count == best_count && best != kNoTarget && target_name(id) < target_name(best))) {
      best = id;
      best_count = count;
    }
  }
  return best_count > 0 ? best : kNoTarget;
}

AssocMap::~AssocMap() { clear(); }

// Also drops keys still waiting in add_soon and returns the map to counting in place.
void AssocMap::clear() {
  pending_count_ = 0;
  pending_text_.clear();
  apart_.reset();
  chunks_.clear();
  size_ = 0;
  index_.clear();
  pool_release(texts_);
}

std::string_view AssocMap::key_of(uint32_t index) const {
  const Entry& e = entry(index);
  return e.key();
}

// Returns the key's slot or the free one where it would go. The index must not be empty, and
// insert's growth rule guarantees the free slot that ends the probe.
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
    // The upper half of a slot is the key's full hash, so slots are placed again without reading
    // any key.
    std::size_t at = (slot >> 32) & (size - 1);
    while (index_[at] != 0) at = (at + 1) & (size - 1);
    index_[at] = slot;
  }
}

uint32_t AssocMap::index_of(std::string_view key, uint32_t hint) const {
  // A right hint saves hashing and probing; a wrong one costs a comparison at most. The default
  // kNoKey is not below size_, so it falls through to the lookup.
  if (hint < size_ && key_of(hint) == key) return hint;
  if (index_.empty()) return kNoKey;
  uint64_t slot = index_[find_place(key, hash_of(key))];
  return slot == 0 ? kNoKey : static_cast<uint32_t>(slot) - 1;
}

TargetCounts* AssocMap::find(std::string_view key) {
  uint32_t index = index_of(key);
  return index == kNoKey ? nullptr : &entry(index).counts;
}

const TargetCounts* AssocMap::find(std::string_view key) const {
  uint32_t index = index_of(key);
  return index == kNoKey ? nullptr : &entry(index).counts;
}

TargetCounts* AssocMap::counts_to_add(std::string_view key) {
  uint32_t index = index_of(key);
  if (index == kNoKey) return nullptr;
  // While counting apart, the lookup itself creates an empty record for the key. References into
  // an unordered_map survive its rehashing, so the pointer stays good until the record is erased
  // or the map destroyed.
  return apart_ == nullptr ? &entry(index).counts : &(*apart_)[index];
}

void AssocMap::count_apart() {
  // A second call keeps what has already been counted apart.
  if (apart_ == nullptr) apart_ = std::make_unique<std::unordered_map<uint32_t, TargetCounts>>();
}

void AssocMap::fold_counted_apart() {
  if (apart_ == nullptr) return;
  for (auto& [place, counts] : *apart_) {
    TargetCounts& own = entry(place).counts;
    // Items the workers started before are met first here: their counts
    // are taken over whole rather than target by target.
    if (own.never_met()) {
      own = std::move(counts);
      continue;
    }
    if (counts.empty_target_seen()) own.note_empty_target();
    if (counts.unsafe_target_seen()) own.note_unsafe_target();
    counts.for_each([&own](std::string_view target, uint32_t count) { own.add(target, count); });
  }
  apart_.reset();
}

void AssocMap::forget_counted_apart() {
  // Only the records go; the map keeps counting apart, unlike after fold_counted_apart.
  if (apart_ != nullptr) apart_->clear();
}

TargetCounts& AssocMap::operator[](std::string_view key) { return insert(key, hash_of(key)); }

// Finds the key or adds it with empty counts; `hash` must be hash_of(key). The index grows before
// the probe, as growing would invalidate the place found, and this also ensures that find_place
// has an index to search.
TargetCounts& AssocMap::insert(std::string_view key, uint32_t hash) {
  // Linear probing stays short up to three quarters full.
  if ((size_ + 1) * 4 > index_.size() * 3) grow_index();
  std::size_t at = find_place(key, hash);
  if (index_[at] != 0) return entry(static_cast<uint32_t>(index_[at]) - 1).counts;
  const uint32_t length = static_cast<uint32_t>(key.size());
  // The pool holds length, text and a final zero: "cats" takes 4 + 4 + 1 = 9 bytes. The pointer is
  // moved past the length, which Entry::key() reads back from just before the text.
  char* text = static_cast<char*>(pool_carve(texts_, sizeof length + key.size() + 1)) + sizeof length;
  std::memcpy(text - sizeof length, &length, sizeof length);
  std::memcpy(text, key.data(), key.size());
  text[key.size()] = '\0';
  // A new chunk is due whenever size_ is a multiple of 4096, the first key included.
  if ((size_ & (kChunkEntries - 1)) == 0) chunks_.push_back(std::make_unique<Entry[]>(kChunkEntries));
  Entry& added = entry(size_++);
  added.text = text;
  // size_ has already been raised, so it equals the entry's index + 1, which keeps 0 free to mean
  // an empty slot.
  index_[at] = static_cast<uint64_t>(hash) << 32 | size_;
  return added.counts;
}

void AssocMap::add_soon(std::string_view key) {
  uint32_t hash = hash_of(key);
  // This is only a hint: if the index grows before the key is added, the fetch is wasted but the
  // result is the same.
  if (!index_.empty()) __builtin_prefetch(&index_[hash & (index_.size() - 1)]);
  pending_[pending_count_++] = PendingKey{hash, static_cast<uint32_t>(key.size())};
  pending_text_.append(key);
  // A full batch of 16 is added here; after 20 keys, 4 still wait, so the caller must finish with
  // add_pending.
  if (pending_count_ == kPendingKeys) add_pending();
}

void AssocMap::add_pending() {
  std::size_t at = 0;
  for (std::size_t i = 0; i < pending_count_; ++i) {
    // The keys lie end to end, so the stored lengths cut them apart. A key that is repeated, or
    // already in the map, just finds its existing entry.
    insert(std::string_view(pending_text_).substr(at, pending_[i].length), pending_[i].hash);
    at += pending_[i].length;
  }
  pending_count_ = 0;
  pending_text_.clear();
}

void LinksMap::clear() {
  // The choices are kept in the map's counts, so forgetting them means visiting every key; the
  // counts themselves stay.
  keys_->for_each([](std::string_view, TargetCounts& counts) { counts.choose(TargetCounts::kNoTarget); });
  prefix_.clear();
}

void LinksMap::set(std::string_view key, std::string_view target) {
  // The target's name is registered only once the key is found. It need not have been counted for
  // that key.
  if (TargetCounts* counts = keys_->find(key)) counts->choose(TargetCounts::target_id(target));
}

std::optional<std::string> LinksMap::href_of(const TargetCounts& counts) const {
  uint32_t chosen = counts.chosen();
  if (chosen == TargetCounts::kNoTarget) return std::nullopt;
  std::string_view target = TargetCounts::target_name(chosen);
  // With prefix "/a/", target "/b.html" gives "/a/b.html"; only the view is shortened, not the
  // stored name.
  if (!prefix_.empty() && prefix_.back() == '/' && !target.empty() && target.front() == '/') target.remove_prefix(1);
  std::string href;
  href.reserve(prefix_.size() + target.size());
  href += prefix_;
  href += target;
  return href;
}

// Nothing keeps a running total, so each call walks every key.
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

void assoc_count_apart(AssocMap& map) { map.count_apart(); }

void assoc_forget_counts(AssocMap& map) { map.forget_counted_apart(); }

void assoc_fold_apart(AssocMap& map) { map.fold_counted_apart(); }

// operator[] does the work by adding a missing key; the returned counts are not needed.
void assoc_add_key(AssocMap& map, std::string_view key) { map[key]; }

TargetCounts* assoc_find(AssocMap& map, std::string_view key) { return map.counts_to_add(key); }

void assoc_count_target(TargetCounts& counts, std::string_view target, int64_t age) {
  if (age > kOldestCountedAge) return;
  // Shifting by a negative amount is undefined, so such an age counts as 0. Together with the
  // check above, the shift stays within 0 to 7: age 0 adds 128, age 3 adds 16.
  if (age < 0) age = 0;
  counts.add(target, kFreshWeight >> age);
}

int64_t assoc_age(const Settings& s, ReportId report, DateCode week_to, DateCode line_time) {
  if (!sorts_by_last_seven_days(s.rep.sortby[generic_index(report)])) return kAgeWhateverTheDate;
  // Unsigned on purpose: a line after week_to wraps to a huge age and is
  // not counted.
  return static_cast<DateCode>(week_to - line_time) / kMinutesPerWeek;
}

// Points `links` at `assoc` and clears its prefix, so prefix_targets has to be called afterwards.
// A key without counts gets kNoTarget, which removes any earlier choice.
void choose_targets(AssocMap& assoc, LinksMap& links) {
  links.keys_ = &assoc;
  links.prefix_.clear();
  assoc.for_each([](std::string_view, TargetCounts& counts) { counts.choose(counts.best_target()); });
}

// Replaces the prefix rather than adding to it; href_of applies it on each call, so the stored
// targets stay unchanged.
void prefix_targets(LinksMap& links, std::string_view prefix) { links.prefix_ = prefix; }

