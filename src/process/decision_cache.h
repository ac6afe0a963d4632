// A fixed-size memory of answers that depend only on one name and on lists
// that no longer change: logs repeat the same few hundred referrer
// addresses and files millions of times, so a decision worked out once per
// distinct name is worth more than any speed-up of the decision itself.
//
// Every slot keeps its whole key, and a hit compares all of it, so a
// collision costs a recomputation and never a wrong answer. Names longer
// than a slot's key are simply not remembered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

// A 64-bit hash of a byte string, eight bytes at a time.
inline uint64_t hash_name(const char* text, std::size_t length) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  uint64_t hash = length * kMultiplier;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  }
  // The last bytes: the last eight, overlapping those before, or one at a
  // time in a key shorter than a word.
  uint64_t tail = 0;
  if (i < length && length >= 8) {
    std::memcpy(&tail, text + length - 8, 8);
  } else {
    for (; i < length; ++i) tail = tail << 8 | static_cast<unsigned char>(text[i]);
  }
  hash = (hash ^ tail) * kMultiplier;
  return hash ^ (hash >> 32);
}

template <typename Value, std::size_t kSlots, std::size_t kKeyBytes>
class DecisionCache {
  static_assert((kSlots & (kSlots - 1)) == 0, "the slot count is a power of two");
  static_assert(std::is_trivially_copyable_v<Value>, "an answer is copied into its slot as bytes");

 public:
  static constexpr std::size_t kLongestKey = kKeyBytes;

  // The answer remembered for [key, key + length), or null.
  const Value* find(const char* key, std::size_t length, uint64_t hash) const {
    std::size_t at = hash & (kSlots - 1);
    if (!ready_ || (used_[at / 64] & (uint64_t{1} << (at % 64))) == 0) return nullptr;
    const Slot& slot = slots_[at];
    if (slot.length != length + 1 || slot.hash != hash || std::memcmp(slot.key, key, length) != 0) return nullptr;
    return std::launder(reinterpret_cast<const Value*>(slot.value));
  }

  void store(const char* key, std::size_t length, uint64_t hash, const Value& value) {
    if (length > kKeyBytes) return;
    if (!ready_) empty_slots();
    std::size_t at = hash & (kSlots - 1);
    used_[at / 64] |= uint64_t{1} << (at % 64);
    Slot& slot = slots_[at];
    slot.length = static_cast<uint32_t>(length + 1);
    slot.hash = hash;
    std::memcpy(slot.key, key, length);
    std::memcpy(slot.value, &value, sizeof(Value));
  }

  // The answers are worked out from `list`: a list other than the one they
  // were worked out from makes them all forgotten.
  void bind(const void* list) {
    if (list == list_) return;
    clear();
    list_ = list;
  }

  // Forgets every answer, and the list they came from.
  void clear() {
    ready_ = false;
    list_ = nullptr;
  }

 private:
  // Which slots hold an answer is a bit each, cleared only when the first
  // answer is stored: a reader is made for every chunk of a logfile, and
  // its tables are neither written nor touched beyond the slots it uses.
  void empty_slots() {
    for (uint64_t& bits : used_) bits = 0;
    ready_ = true;
  }

  struct Slot {
    uint32_t length;  // the key's length plus one
    uint64_t hash;
    char key[kKeyBytes];
    alignas(Value) unsigned char value[sizeof(Value)];
  };
  Slot slots_[kSlots];
  uint64_t used_[kSlots < 64 ? 1 : kSlots / 64];
  const void* list_ = nullptr;
  bool ready_ = false;  // the bits are cleared, or mark the slots that hold answers
};

// A decision cache whose answers are worked out from a context of several
// inputs that stay the same for many lines (a logfile's prefix, the
// settings a rule reads): a context unlike the one they were worked out
// in makes them all forgotten.
template <typename Value, typename Context, std::size_t kSlots, std::size_t kKeyBytes>
class ContextCache {
 public:
  static constexpr std::size_t kLongestKey = kKeyBytes;

  const Value* find(const Context& context, const char* key, std::size_t length, uint64_t hash) {
    if (!(context == context_)) {
      table_.clear();
      context_ = context;
    }
    return table_.find(key, length, hash);
  }
  void store(const char* key, std::size_t length, uint64_t hash, const Value& value) {
    table_.store(key, length, hash, value);
  }

 private:
  DecisionCache<Value, kSlots, kKeyBytes> table_;
  Context context_{};
};

