#include "driver/chunk_results.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unistd.h>

#include "base/mem_pool.h"
#include "driver/progress.h"
#include "platform/platform.h"
#include "platform/worker_process.h"
#include "process/assoc_maps.h"

namespace {

AssocMap* const kCountedMaps[2] = {&SearchAssoc, &FailAssoc};

// Adds up the bytes a result's part will take, so that its length can go
// in the head before the part itself is written.
class SizeCounter {
 public:
  template <typename T>
  void put(T) {
    size_ += sizeof(T);
  }
  void put_text(std::string_view text) { size_ += sizeof(uint32_t) + text.size(); }
  uint64_t size() const { return size_; }

 private:
  uint64_t size_ = 0;
};

// Writes a result's part to the worker's pipe as it is made, through a
// buffer on the stack: the pairs of a large piece are never all in memory
// at once, and a worker out of memory can still send what it has.
class PipeWriter {
 public:
  explicit PipeWriter(int fd) : fd_(fd) {}
  template <typename T>
  void put(T value) {
    put_bytes(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void put_text(std::string_view text) {
    put(static_cast<uint32_t>(text.size()));
    put_bytes(text.data(), text.size());
  }
  void put_bytes(const char* data, std::size_t n) {
    while (n > 0 && sent_) {
      if (used_ == sizeof buffer_) flush();
      std::size_t here = std::min(n, sizeof buffer_ - used_);
      std::memcpy(buffer_ + used_, data, here);
      used_ += here;
      data += here;
      n -= here;
    }
  }
  // False when any of the bytes could not be sent.
  bool flush() {
    if (sent_ && used_ > 0) sent_ = platform::send_bytes(fd_, buffer_, used_);
    used_ = 0;
    return sent_;
  }

 private:
  int fd_;
  char buffer_[16384];
  std::size_t used_ = 0;
  bool sent_ = true;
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

// A message as kept: its kind, letter, number, the piece's lines read
// before it and its text, after its length.
struct KeptMessage {
  MessageKind kind;
  char letter;
  int32_t number;
  uint64_t lines_before;
  std::string text;
};

constexpr std::size_t kMessageHead = 1 + 1 + 4 + 8 + 4;
// Longer than any message text: the message functions cut theirs shorter.
constexpr uint32_t kLongestText = 4096;

// The head of a result: the entry's counts and times, the lines, the
// messages' count and bytes, the pairs' bytes.
struct ResultHead {
  uint32_t counts[kLineCounters] = {};
  DateCode earliest = kNoUpperBound;
  DateCode latest = 0;
  uint64_t lines = 0;
  uint32_t messages = 0;
  uint64_t message_bytes = 0;
  uint64_t pair_bytes = 0;
  uint64_t format_bytes = 0;
};

constexpr std::size_t kHeadSize = sizeof(uint32_t) * kLineCounters + 2 * sizeof(DateCode) + 8 + 4 + 8 + 8 + 8;

// Writes fixed-size values to a buffer of known size, without allocating.
class FixedWriter {
 public:
  explicit FixedWriter(char* to) : at_(to) {}
  template <typename T>
  void put(T value) {
    std::memcpy(at_, &value, sizeof value);
    at_ += sizeof value;
  }
  void put_bytes(const char* data, std::size_t n) {
    std::memcpy(at_, data, n);
    at_ += n;
  }
  char* at() const { return at_; }

 private:
  char* at_;
};

void write_head(char* to, const ResultHead& head) {
  FixedWriter out(to);
  for (uint32_t count : head.counts) out.put(count);
  out.put(head.earliest);
  out.put(head.latest);
  out.put(head.lines);
  out.put(head.messages);
  out.put(head.message_bytes);
  out.put(head.pair_bytes);
  out.put(head.format_bytes);
}

bool read_head(const std::string& bytes, ResultHead& head) {
  ResultReader in(bytes, 0);
  for (uint32_t& count : head.counts) count = in.get<uint32_t>();
  head.earliest = in.get<DateCode>();
  head.latest = in.get<DateCode>();
  head.lines = in.get<uint64_t>();
  head.messages = in.get<uint32_t>();
  head.message_bytes = in.get<uint64_t>();
  head.pair_bytes = in.get<uint64_t>();
  head.format_bytes = in.get<uint64_t>();
  return in.whole() && in.at_end();
}

// Reads a spool's bytes in order, a block of the spool at a time.
class SpoolReader {
 public:
  explicit SpoolReader(const ByteSpool& spool) : spool_(spool) {}
  // Copies the next `n` bytes; false when fewer are left or they cannot be
  // read.
  bool take(char* to, std::size_t n) {
    if (spool_.size() - at_ < n) return false;
    while (n > 0) {
      if (!in_block(at_) && !load_block()) return false;
      std::size_t offset = static_cast<std::size_t>(at_ - block_at_);
      std::size_t here = std::min(n, block_length_ - offset);
      std::memcpy(to, block_ + offset, here);
      to += here;
      n -= here;
      at_ += here;
    }
    return true;
  }
  bool at_end() const { return at_ == spool_.size(); }
  uint64_t left() const { return spool_.size() - at_; }

 private:
  bool in_block(uint64_t at) const { return at >= block_at_ && at < block_at_ + block_length_; }
  bool load_block() {
    block_at_ = at_;
    block_length_ = static_cast<std::size_t>(std::min<uint64_t>(sizeof block_, spool_.size() - at_));
    if (spool_.copy_out(block_at_, block_, block_length_)) return true;
    block_length_ = 0;
    return false;
  }
  const ByteSpool& spool_;
  uint64_t at_ = 0;
  char block_[16384];
  uint64_t block_at_ = 0;
  std::size_t block_length_ = 0;
};

// Reads the kept messages back from their spool, one after another.
class MessageReader {
 public:
  explicit MessageReader(const ByteSpool& spool) : in_(spool) {}
  // False at the end of the bytes, or when they do not make a message.
  bool next(KeptMessage& message) {
    char head[kMessageHead];
    if (!in_.take(head, sizeof head)) return false;
    const char* p = head;
    auto get = [&p](auto& value) {
      std::memcpy(&value, p, sizeof value);
      p += sizeof value;
    };
    uint8_t kind = 0;
    uint32_t length = 0;
    get(kind);
    get(message.letter);
    get(message.number);
    get(message.lines_before);
    get(length);
    if (kind > static_cast<uint8_t>(MessageKind::kPassedOn) || length > kLongestText) return false;
    message.kind = static_cast<MessageKind>(kind);
    message.text.resize(length);
    return in_.take(message.text.data(), length);
  }
  bool at_end() const { return in_.at_end(); }

 private:
  SpoolReader in_;
};

// Reads the values of a result's pairs from their spool.
class PairReader {
 public:
  explicit PairReader(const ByteSpool& spool) : in_(spool) {}
  template <typename T>
  T get() {
    T value{};
    whole_ = whole_ && in_.take(reinterpret_cast<char*>(&value), sizeof value);
    return value;
  }
  // The text is copied out, not viewed where it lies in the block: the
  // count read after it may load the next block over it. Good until the
  // next text.
  std::string_view get_text() {
    uint32_t length = get<uint32_t>();
    if (!whole_ || length > in_.left()) {
      whole_ = false;
      return {};
    }
    text_.resize(length);
    whole_ = in_.take(text_.data(), length);
    return text_;
  }
  bool whole() const { return whole_; }
  bool at_end() const { return in_.at_end(); }

 private:
  SpoolReader in_;
  bool whole_ = true;
  std::string text_;
};

// What a line may note of a key besides its targets' counts.
constexpr uint8_t kEmptyTargetSeen = 1;
constexpr uint8_t kUnsafeTargetSeen = 2;

uint8_t notes_of(const TargetCounts& counts) {
  return static_cast<uint8_t>((counts.empty_target_seen() ? kEmptyTargetSeen : 0) |
                              (counts.unsafe_target_seen() ? kUnsafeTargetSeen : 0));
}

// The pairs a worker counted apart, by the key's place in the map.
template <typename Out>
void write_pairs(Out& out, const AssocMap& map) {
  uint32_t counted = 0;
  map.for_each_counted_apart([&](uint32_t, const TargetCounts& counts) {
    counted += !counts.empty() || notes_of(counts) != 0;
  });
  out.put(counted);
  map.for_each_counted_apart([&](uint32_t place, const TargetCounts& counts) {
    if (counts.empty() && notes_of(counts) == 0) return;
    out.put(place);
    out.put(notes_of(counts));
    out.put(static_cast<uint32_t>(counts.size()));
    counts.for_each([&](std::string_view target, uint32_t count) {
      out.put_text(target);
      out.put(count);
    });
  });
}

// Walks the pairs of a result: for each key of each map (by its place in
// the map: every process has the same keys, added in the same order) what
// lines noted of it without a target, to `note`, then its targets and
// counts, to `add`. False when they do not fit the maps or the bytes end
// early; `note` and `add` only see pairs that fit.
template <typename Note, typename Add>
bool walk_pairs(const ByteSpool& bytes, Note&& note, Add&& add) {
  PairReader in(bytes);
  for (AssocMap* map : kCountedMaps) {
    uint32_t counted = in.get<uint32_t>();
    for (uint32_t i = 0; i < counted && in.whole(); ++i) {
      uint32_t place = in.get<uint32_t>();
      uint8_t notes = in.get<uint8_t>();
      uint32_t targets = in.get<uint32_t>();
      if (!in.whole() || place >= map->size()) return false;
      TargetCounts& counts = map->counts_to_add_at(place);
      note(counts, notes);
      for (uint32_t t = 0; t < targets && in.whole(); ++t) {
        std::string_view target = in.get_text();
        uint32_t count = in.get<uint32_t>();
        if (in.whole()) add(counts, target, count);
      }
    }
  }
  return in.whole() && in.at_end();
}

// The entry's formats as bytes: for each format its presence levels and
// its items (the item's row, which is at the same address in every process
// of the run, and its argument); a logfile left with nothing to analyse
// has none. The first byte says the list was sent at all.
template <typename Out>
void write_formats(Out& out, const FormatList* formats) {
  out.put(uint8_t{1});
  uint32_t count = 0;
  for (const LogFormat* format = formats; format != nullptr; format = format->next) ++count;
  out.put(count);
  for (const LogFormat* format = formats; format != nullptr; format = format->next) {
    for (int8_t level : format->presence) out.put(level);
    uint32_t items = 0;
    for (const FormatItem* item = format->items; item != nullptr && item->descriptor != nullptr; item = item->next)
      ++items;
    out.put(items);
    for (const FormatItem* item = format->items; item != nullptr && item->descriptor != nullptr; item = item->next) {
      out.put(reinterpret_cast<uintptr_t>(item->descriptor));
      out.put(item->arg);
    }
  }
}

// Rebuilds the formats of write_formats in the entry pool. They serve what
// the main process still does with a logfile read elsewhere (its
// statistics, the overlap warnings, the format shown beside many corrupt
// lines), never the reading of a line: they have no plans.
bool read_formats(const std::string& bytes, FormatList*& formats) {
  ResultReader in(bytes, 0);
  if (in.get<uint8_t>() != 1) return false;
  uint32_t count = in.get<uint32_t>();
  LogFormat* head = nullptr;
  LogFormat** tail = &head;
  for (uint32_t f = 0; f < count && in.whole(); ++f) {
    auto* format = new (pool_carve(entry_pool, sizeof(LogFormat))) LogFormat{};
    for (int8_t& level : format->presence) level = in.get<int8_t>();
    uint32_t items = in.get<uint32_t>();
    FormatItem** item_tail = &format->items;
    for (uint32_t i = 0; i < items && in.whole(); ++i) {
      auto* item = new (pool_carve(entry_pool, sizeof(FormatItem))) FormatItem{};
      item->descriptor = reinterpret_cast<const ItemDescriptor*>(in.get<uintptr_t>());
      item->arg = in.get<uint8_t>();
      *item_tail = item;
      item_tail = &item->next;
    }
    // As a compiled chain, it ends on an item of no row.
    *item_tail = new (pool_carve(entry_pool, sizeof(FormatItem))) FormatItem{};
    *tail = format;
    tail = &format->next;
  }
  if (!in.whole() || !in.at_end()) return false;
  formats = head;
  return true;
}

// Sends the spool's bytes in order, through a buffer on the stack.
bool send_spool(int fd, const ByteSpool& spool) {
  char piece[16384];
  for (uint64_t at = 0; at < spool.size();) {
    std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(sizeof piece, spool.size() - at));
    if (!spool.copy_out(at, piece, n) || !platform::send_bytes(fd, piece, n)) return false;
    at += n;
  }
  return true;
}


// Reads `n` bytes of a result into `spool`, a piece at a time.
bool receive_into(int fd, uint64_t n, ByteSpool& spool) {
  char piece[16384];
  for (uint64_t left = n; left > 0;) {
    std::size_t here = static_cast<std::size_t>(std::min<uint64_t>(sizeof piece, left));
    if (!platform::read_result_bytes(fd, piece, here) || !spool.add(piece, here)) return false;
    left -= here;
  }
  return true;
}

// The pairs of both maps; without them, a part that says each map has
// none.
template <typename Out>
void write_pair_part(Out& out, bool pairs) {
  for (const AssocMap* map : kCountedMaps) {
    if (pairs) write_pairs(out, *map);
    else out.put(uint32_t{0});
  }
}

}  // namespace

ByteSpool::ByteSpool() { memory_.reserve(kInMemory); }

ByteSpool::~ByteSpool() {
  if (fd_ >= 0) close(fd_);
}

// The memory part holds the newest bytes and goes to the file whole once
// it is full, so that a spool of many small messages costs one write per
// kInMemory bytes rather than one a message.
bool ByteSpool::add(const char* data, std::size_t n) {
  if (memory_.size() + n > kInMemory) {
    if (!spill(memory_.data(), memory_.size())) return false;
    memory_.clear();
  }
  if (n > kInMemory) return spill(data, n);
  memory_.append(data, n);
  return true;
}

bool ByteSpool::spill(const char* data, std::size_t n) {
  if (n == 0) return true;
  if (fd_ < 0) fd_ = platform::open_unnamed_file();
  if (fd_ < 0 || !platform::write_file_at(fd_, data, n, in_file_)) {
    failed_ = true;
    return false;
  }
  in_file_ += n;
  return true;
}

void ByteSpool::empty_out() {
  memory_.clear();
  in_file_ = 0;
  failed_ = false;
  // The file stays, emptied, for the next piece.
  if (fd_ >= 0 && ftruncate(fd_, 0) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

bool ByteSpool::copy_out(uint64_t offset, char* to, std::size_t n) const {
  if (offset + n > size()) return false;
  if (offset < in_file_) {
    std::size_t here = static_cast<std::size_t>(std::min<uint64_t>(n, in_file_ - offset));
    if (!platform::read_file_at(fd_, to, here, offset)) return false;
    to += here;
    n -= here;
    offset += here;
  }
  if (n > 0) std::memcpy(to, memory_.data() + (offset - in_file_), n);
  return true;
}

void ChunkMessages::keep(MessageKind kind, char letter, int number, std::string_view text, uint64_t lines_before) {
  // On the stack: a fatal error of a worker out of memory is kept too.
  char record[kMessageHead + kLongestText];
  text = text.substr(0, kLongestText);
  FixedWriter out(record);
  out.put(static_cast<uint8_t>(kind));
  out.put(letter);
  out.put(static_cast<int32_t>(number));
  out.put(lines_before);
  out.put(static_cast<uint32_t>(text.size()));
  out.put_bytes(text.data(), text.size());
  bytes_.add(record, static_cast<std::size_t>(out.at() - record));
  ++count_;
}

void ChunkMessages::start_over() {
  bytes_.empty_out();
  count_ = 0;
}

bool send_chunk_result(int fd, ResultTag tag, const LogfileEntry& entry, uint64_t lines, const ChunkMessages& messages,
                       bool pairs, bool formats_read) {
  if (!messages.bytes().whole()) return false;
  bool formats = pairs && formats_read;
  // The pairs and formats are walked twice, for their length and then to
  // send them, rather than made whole in memory: half a large logfile's
  // pairs are megabytes.
  SizeCounter pair_size;
  write_pair_part(pair_size, pairs);
  SizeCounter format_size;
  if (formats) write_formats(format_size, entry.formats);
  ResultHead head;
  std::copy(std::begin(entry.counts), std::end(entry.counts), head.counts);
  head.earliest = entry.earliest;
  head.latest = entry.latest;
  head.lines = lines;
  head.messages = messages.count();
  head.message_bytes = messages.bytes().size();
  head.pair_bytes = pair_size.size();
  head.format_bytes = format_size.size();
  char bytes[sizeof tag + kHeadSize];
  std::copy(tag.begin(), tag.end(), bytes);
  write_head(bytes + sizeof tag, head);
  if (!platform::send_bytes(fd, bytes, sizeof bytes) || !send_spool(fd, messages.bytes())) return false;
  PipeWriter out(fd);
  write_pair_part(out, pairs);
  if (formats) write_formats(out, entry.formats);
  return out.flush();
}

bool receive_chunk_result(int fd, ReceivedResult& result) {
  char bytes[sizeof(ResultTag) + kHeadSize];
  ResultHead head;
  result.messages.empty_out();
  result.pairs.empty_out();
  if (!platform::read_result_bytes(fd, bytes, sizeof bytes)) return false;
  std::copy(bytes, bytes + sizeof(ResultTag), result.tag.begin());
  result.head.assign(bytes + sizeof(ResultTag), kHeadSize);
  if (!read_head(result.head, head)) return false;
  result.formats.resize(static_cast<std::size_t>(head.format_bytes));
  return receive_into(fd, head.message_bytes, result.messages) && receive_into(fd, head.pair_bytes, result.pairs) &&
         platform::read_result_bytes(fd, result.formats.data(), result.formats.size());
}

bool take_chunk_result(const ReceivedResult& result, LogfileEntry& entry) {
  ResultHead head;
  if (!read_head(result.head, head) || head.message_bytes != result.messages.size() ||
      head.pair_bytes != result.pairs.size() || !result.messages.whole() || !result.pairs.whole())
    return false;
  // Everything is checked before anything is given or added.
  KeptMessage message;
  MessageReader check(result.messages);
  for (uint32_t i = 0; i < head.messages; ++i) {
    if (!check.next(message)) return false;
  }
  auto no_note = [](TargetCounts&, uint8_t) {};
  auto no_add = [](TargetCounts&, std::string_view, uint32_t) {};
  if (!check.at_end() || !walk_pairs(result.pairs, no_note, no_add)) return false;
  FormatList* formats = entry.formats;
  if (!result.formats.empty() && !read_formats(result.formats, formats)) return false;
  uint64_t lines_given = 0;
  MessageReader give(result.messages);
  for (uint32_t i = 0; i < head.messages && give.next(message); ++i) {
    count_lines_read(message.lines_before - lines_given);
    lines_given = message.lines_before;
    replay_message(message.kind, message.letter, message.number, message.text.c_str());
  }
  count_lines_read(head.lines - lines_given);
  // Counts only add up; a target's count stops at the top as it would
  // have line by line. (A fatal error among the messages has ended the
  // run before this.)
  for (int i = 0; i < kLineCounters; ++i) entry.counts[i] += head.counts[i];
  entry.earliest = std::min(entry.earliest, head.earliest);
  entry.latest = std::max(entry.latest, head.latest);
  auto note = [](TargetCounts& counts, uint8_t notes) {
    if (notes & kEmptyTargetSeen) counts.note_empty_target();
    if (notes & kUnsafeTargetSeen) counts.note_unsafe_target();
  };
  auto add = [](TargetCounts& counts, std::string_view target, uint32_t count) { counts.add(target, count); };
  walk_pairs(result.pairs, note, add);
  entry.formats = formats;
  return true;
}
