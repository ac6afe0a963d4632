#include "driver/chunk_results.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "driver/progress.h"
#include "process/assoc_maps.h"

namespace {

AssocMap* const kCountedMaps[2] = {&SearchAssoc, &FailAssoc};

class ResultWriter {
 public:
  explicit ResultWriter(std::string& bytes) : bytes_(bytes) {}
  template <typename T>
  void put(T value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void put_text(std::string_view text) {
    put(static_cast<uint32_t>(text.size()));
    bytes_.append(text);
  }

 private:
  std::string& bytes_;
};

class ResultReader {
 public:
  ResultReader(const std::string& bytes, std::size_t from)
      : start_(bytes.data()), at_(bytes.data() + from), end_(bytes.data() + bytes.size()) {}
  template <typename T>
  T get() {
    T value{};
    if (static_cast<std::size_t>(end_ - at_) < sizeof value) {
      whole_ = false;
      return value;
    }
    std::memcpy(&value, at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  std::string_view get_text() {
    uint32_t length = get<uint32_t>();
    if (static_cast<std::size_t>(end_ - at_) < length) {
      whole_ = false;
      return {};
    }
    std::string_view text(at_, length);
    at_ += length;
    return text;
  }
  bool whole() const { return whole_; }
  bool at_end() const { return at_ == end_; }
  std::size_t offset() const { return static_cast<std::size_t>(at_ - start_); }

 private:
  const char* start_;
  const char* at_;
  const char* end_;
  bool whole_ = true;
};

struct KeptMessage {
  MessageKind kind;
  char letter;
  int32_t number;
  uint64_t lines_before;
  std::string_view text;
};

struct ChunkResult {
  uint32_t counts[kLineCounters] = {};
  DateCode earliest = kNoUpperBound;
  DateCode latest = 0;
  uint64_t lines = 0;
  std::vector<KeptMessage> messages;
  // Where the pairs begin in the bytes: they are walked there, once to
  // check them and once to add them up, rather than copied.
  std::size_t pairs_at = 0;
};

using KeysByPlace = std::vector<TargetCounts*>[2];

// What a line may note of a key besides its targets' counts.
constexpr uint8_t kEmptyTargetSeen = 1;
constexpr uint8_t kUnsafeTargetSeen = 2;

uint8_t notes_of(const TargetCounts& counts) {
  return static_cast<uint8_t>((counts.empty_target_seen() ? kEmptyTargetSeen : 0) |
                              (counts.unsafe_target_seen() ? kUnsafeTargetSeen : 0));
}

void write_pairs(ResultWriter& out, const AssocMap& map) {
  uint32_t counted = 0;
  map.for_each([&](std::string_view, const TargetCounts& counts) { counted += !counts.empty() || notes_of(counts); });
  out.put(counted);
  uint32_t place = 0;
  map.for_each([&](std::string_view, const TargetCounts& counts) {
    if (!counts.empty() || notes_of(counts) != 0) {
      out.put(place);
      out.put(notes_of(counts));
      out.put(static_cast<uint32_t>(counts.size()));
      counts.for_each([&](std::string_view target, uint32_t count) {
        out.put_text(target);
        out.put(count);
      });
    }
    ++place;
  });
}

bool read_result(const std::string& bytes, ChunkResult& result) {
  ResultReader in(bytes, 0);
  for (uint32_t& count : result.counts) count = in.get<uint32_t>();
  result.earliest = in.get<DateCode>();
  result.latest = in.get<DateCode>();
  result.lines = in.get<uint64_t>();
  uint32_t messages = in.get<uint32_t>();
  for (uint32_t i = 0; i < messages && in.whole(); ++i) {
    KeptMessage message{};
    message.kind = static_cast<MessageKind>(in.get<uint8_t>());
    message.letter = in.get<char>();
    message.number = in.get<int32_t>();
    message.lines_before = in.get<uint64_t>();
    message.text = in.get_text();
    result.messages.push_back(message);
  }
  result.pairs_at = in.offset();
  return in.whole();
}

// Walks the pairs of a result: for each key of each map (by its place in
// the map: every process has the same keys, added in the same order) what
// lines noted of it without a target, to `note`, then its targets and
// counts, to `add`. False when they do not fit the maps or the bytes end
// early; `note` and `add` only see pairs that fit.
template <typename Note, typename Add>
bool walk_pairs(const std::string& bytes, std::size_t at, const KeysByPlace& keys, Note&& note, Add&& add) {
  ResultReader in(bytes, at);
  for (const std::vector<TargetCounts*>& map_keys : keys) {
    uint32_t counted = in.get<uint32_t>();
    for (uint32_t i = 0; i < counted && in.whole(); ++i) {
      uint32_t place = in.get<uint32_t>();
      uint8_t notes = in.get<uint8_t>();
      uint32_t targets = in.get<uint32_t>();
      if (!in.whole() || place >= map_keys.size()) return false;
      note(*map_keys[place], notes);
      for (uint32_t t = 0; t < targets && in.whole(); ++t) {
        std::string_view target = in.get_text();
        uint32_t count = in.get<uint32_t>();
        if (in.whole()) add(*map_keys[place], target, count);
      }
    }
  }
  return in.whole() && in.at_end();
}

std::vector<TargetCounts*> keys_by_place(AssocMap& map) {
  std::vector<TargetCounts*> keys;
  keys.reserve(map.size());
  map.for_each([&](std::string_view, TargetCounts& counts) { keys.push_back(&counts); });
  return keys;
}

}  // namespace

void ChunkMessages::keep(MessageKind kind, char letter, int number, std::string_view text, uint64_t lines_before) {
  ResultWriter out(bytes_);
  out.put(static_cast<uint8_t>(kind));
  out.put(letter);
  out.put(static_cast<int32_t>(number));
  out.put(lines_before);
  out.put_text(text);
  ++count_;
}

void ChunkMessages::clear() {
  bytes_.clear();
  count_ = 0;
}

std::string chunk_result(const LogfileEntry& entry, uint64_t lines, const ChunkMessages& messages) {
  std::string bytes;
  ResultWriter out(bytes);
  for (uint32_t count : entry.counts) out.put(count);
  out.put(entry.earliest);
  out.put(entry.latest);
  out.put(lines);
  out.put(messages.count());
  bytes += messages.bytes();
  for (const AssocMap* map : kCountedMaps) write_pairs(out, *map);
  return bytes;
}

bool take_chunk_result(const std::string& bytes, LogfileEntry& entry) {
  ChunkResult result;
  KeysByPlace keys = {keys_by_place(SearchAssoc), keys_by_place(FailAssoc)};
  auto no_note = [](TargetCounts&, uint8_t) {};
  auto no_add = [](TargetCounts&, std::string_view, uint32_t) {};
  if (!read_result(bytes, result) || !walk_pairs(bytes, result.pairs_at, keys, no_note, no_add)) return false;
  uint64_t lines_given = 0;
  for (const KeptMessage& message : result.messages) {
    count_lines_read(message.lines_before - lines_given);
    lines_given = message.lines_before;
    std::string text(message.text);
    replay_message(message.kind, message.letter, message.number, text.c_str());
  }
  count_lines_read(result.lines - lines_given);
  // Counts only add up; a target's count stops at the top as it would
  // have line by line. (A fatal error among the messages has ended the
  // run before this.)
  for (int i = 0; i < kLineCounters; ++i) entry.counts[i] += result.counts[i];
  entry.earliest = std::min(entry.earliest, result.earliest);
  entry.latest = std::max(entry.latest, result.latest);
  auto note = [](TargetCounts& counts, uint8_t notes) {
    if (notes & kEmptyTargetSeen) counts.note_empty_target();
    if (notes & kUnsafeTargetSeen) counts.note_unsafe_target();
  };
  auto add = [](TargetCounts& counts, std::string_view target, uint32_t count) { counts.add(target, count); };
  walk_pairs(bytes, result.pairs_at, keys, note, add);
  return true;
}
