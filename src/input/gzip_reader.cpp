#include "input/gzip_reader.h"

#include <condition_variable>
#include <cstring>
#include <isa-l/igzip_lib.h>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/ascii.h"
#include "base/mem_pool.h"
#include "platform/platform.h"

namespace {

// Four blocks of 256 KiB keep the thread far enough ahead of the line loop
// for either to wait seldom. The reader of a .gz keeps pace with the
// thread, so every block handed over costs both a wake-up: with blocks of
// 32 KiB (a wake-up each 32 KiB of text) a logfile took 1.19 times as long
// as `igzip -dc`, with 256 KiB 1.07, and 8 rotated logs read at once, each
// with its own ring, were a little faster too (bench/cores_bench.sh, gz-1m
// and rotated), for about 1 MB more a file being inflated.
constexpr std::size_t kBlockSize = 256 * 1024;
constexpr uint32_t kRingBlocks = 4;
constexpr std::size_t kInputSize = 32 * 1024;
// A thread that found the ring full sleeps until half of it is free, so
// that the two threads wake each other once per few blocks, not per block.
constexpr uint32_t kWakeWhenFree = kRingBlocks / 2;

constexpr uint8_t kMagic[2] = {0x1f, 0x8b};
// The header's flag byte: gzip refuses a member marked encrypted or with a
// reserved flag, which the inflater would read on.
constexpr uint32_t kFlagsAt = 3;
constexpr uint8_t kRefusedFlags = 0xe0;

struct CommandForm {
  const char* words[3];
};

constexpr CommandForm kPlainGzipForms[] = {
    {{"gzip", "-dc"}},
    {{"gzip", "-cd"}},
    {{"gzip", "-d", "-c"}},
    {{"gunzip", "-c"}},
    {{"zcat"}},
};

struct FaultReason {
  GzipFault fault;
  const char* text;
};

constexpr FaultReason kFaultReasons[] = {
    {GzipFault::kNone, ""},
    {GzipFault::kTruncated, "  (the file ends in the middle of its compressed data)"},
    {GzipFault::kCorrupt, "  (the compressed data is damaged)"},
    {GzipFault::kChecksum, "  (the data read does not match the file's checksum)"},
    {GzipFault::kTrailingGarbage, "  (the file goes on after its compressed data with bytes that were ignored)"},
    {GzipFault::kReadError, "  (the file could not be read to its end)"},
};

const char* skip_blanks(const char* p) {
  while (is_blank(*p)) ++p;
  return p;
}

bool matches_form(const char* command, const CommandForm& form) {
  const char* p = command;
  for (const char* word : form.words) {
    if (word == nullptr) break;
    p = skip_blanks(p);
    std::size_t length = std::strlen(word);
    if (std::strncmp(p, word, length) != 0 || (p[length] != '\0' && !is_blank(p[length]))) return false;
    p += length;
  }
  return *skip_blanks(p) == '\0';
}

bool starts_with_magic(int fd) {
  uint8_t head[2];
  return platform::read_full_at(fd, head, sizeof head, 0) == sizeof head && std::memcmp(head, kMagic, sizeof head) == 0;
}

// The one file being inflated. The main thread sets everything up before
// the thread starts and reads the outcome after it has joined; in between
// they share only the ring, under the mutex.
class Inflater {
 public:
  ~Inflater() {
    if (stream_ != nullptr) stop();
  }

  bool start(std::FILE* stream);
  bool inflating(const std::FILE* stream) const { return stream_ != nullptr && stream == stream_; }
  std::size_t take_block(const char*& data);
  GzipEnd stop();

 private:
  void allocate();
  void run();
  char* wait_for_free_block();
  void publish(std::size_t size, bool last, GzipFault fault);
  bool fill(char* block, std::size_t& size, GzipFault& fault);
  bool step(GzipFault& fault);
  bool flags_accepted(GzipFault& fault);
  bool next_member(GzipFault& fault);
  GzipFault after_zeros();
  bool read_input();

  // The thread's own once started.
  int fd_ = -1;
  uint64_t offset_ = 0;
  bool input_ended_ = false;
  bool starved_ = false;  // the last call waited for more input
  bool at_member_start_ = false;
  inflate_state* state_ = nullptr;
  uint8_t* input_ = nullptr;

  // The ring: block `filled_ % kRingBlocks` is the thread's next, block
  // `released_ % kRingBlocks` the reader's while `holding_`.
  std::mutex mutex_;
  std::condition_variable changed_;
  char* blocks_[kRingBlocks] = {};
  std::size_t sizes_[kRingBlocks] = {};
  uint32_t filled_ = 0;
  uint32_t released_ = 0;
  bool holding_ = false;
  bool finished_ = false;
  bool stopping_ = false;
  bool thread_waiting_ = false;  // for free blocks
  bool reader_waiting_ = false;  // for a filled block
  GzipFault fault_ = GzipFault::kNone;

  // The main thread's.
  const std::FILE* stream_ = nullptr;
  bool reached_end_ = false;
  std::thread thread_;
};

void Inflater::allocate() {
  if (state_ != nullptr) return;
  state_ = static_cast<inflate_state*>(xalloc(sizeof(inflate_state)));
  input_ = static_cast<uint8_t*>(xalloc(kInputSize));
  char* ring = static_cast<char*>(xalloc(kRingBlocks * kBlockSize));
  for (uint32_t i = 0; i < kRingBlocks; ++i) blocks_[i] = ring + i * kBlockSize;
}

bool Inflater::start(std::FILE* stream) {
  int fd = fileno(stream);
  if (fd < 0 || !starts_with_magic(fd)) return false;
  if (stream_ != nullptr) stop();
  allocate();
  fd_ = fd;
  offset_ = 0;
  input_ended_ = starved_ = false;
  at_member_start_ = true;
  isal_inflate_init(state_);
  state_->crc_flag = ISAL_GZIP;
  state_->next_in = input_;
  state_->avail_in = 0;
  filled_ = released_ = 0;
  holding_ = finished_ = stopping_ = reached_end_ = thread_waiting_ = reader_waiting_ = false;
  fault_ = GzipFault::kNone;
  // The thread is born with every signal blocked: the main thread's handler
  // must be the one that runs.
  struct Launch {
    Inflater* self;
    bool started;
  } launch = {this, false};
  platform::with_signals_blocked(
      [](void* context) {
        auto* l = static_cast<Launch*>(context);
        try {
          l->self->thread_ = std::thread(&Inflater::run, l->self);
          l->started = true;
        } catch (const std::system_error&) {
          // No thread: the caller runs the command instead.
        }
      },
      &launch);
  if (launch.started) stream_ = stream;
  return launch.started;
}

std::size_t Inflater::take_block(const char*& data) {
  std::unique_lock lock(mutex_);
  if (holding_) {
    ++released_;
    holding_ = false;
    if (thread_waiting_ && kRingBlocks - (filled_ - released_) >= kWakeWhenFree) changed_.notify_one();
  }
  if (filled_ == released_ && !finished_) {
    reader_waiting_ = true;
    changed_.wait(lock, [this] { return filled_ != released_ || finished_; });
    reader_waiting_ = false;
  }
  if (filled_ == released_) {
    reached_end_ = true;
    return 0;
  }
  holding_ = true;
  data = blocks_[released_ % kRingBlocks];
  return sizes_[released_ % kRingBlocks];
}

GzipEnd Inflater::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  stream_ = nullptr;
  return {reached_end_, fault_};
}

// ---------------------------------------------------------------- the thread

void Inflater::run() {
  GzipFault fault = GzipFault::kNone;
  for (bool ended = false; !ended;) {
    char* block = wait_for_free_block();
    if (block == nullptr) return;
    std::size_t size = 0;
    ended = fill(block, size, fault);
    publish(size, ended, fault);
  }
}

char* Inflater::wait_for_free_block() {
  std::unique_lock lock(mutex_);
  if (!stopping_ && filled_ - released_ == kRingBlocks) {
    thread_waiting_ = true;
    changed_.wait(lock, [this] { return stopping_ || kRingBlocks - (filled_ - released_) >= kWakeWhenFree; });
    thread_waiting_ = false;
  }
  return stopping_ ? nullptr : blocks_[filled_ % kRingBlocks];
}

void Inflater::publish(std::size_t size, bool last, GzipFault fault) {
  std::lock_guard lock(mutex_);
  if (size > 0) sizes_[filled_++ % kRingBlocks] = size;
  if (last) {
    finished_ = true;
    fault_ = fault;
  }
  if (reader_waiting_) changed_.notify_one();
}

// Inflates into `block` until it is full or the data ends; true when it ended.
bool Inflater::fill(char* block, std::size_t& size, GzipFault& fault) {
  inflate_state& s = *state_;
  s.next_out = reinterpret_cast<uint8_t*>(block);
  s.avail_out = kBlockSize;
  bool ended = false;
  while (!ended && s.avail_out > 0) ended = step(fault);
  size = kBlockSize - s.avail_out;
  return ended;
}

// One call of the inflater, or the passage from one member to the next;
// true when the data has ended.
bool Inflater::step(GzipFault& fault) {
  inflate_state& s = *state_;
  if (s.block_state == ISAL_BLOCK_FINISH) return !next_member(fault);
  if ((s.avail_in == 0 || starved_) && !input_ended_ && !read_input()) {
    fault = GzipFault::kReadError;
    return true;
  }
  if (at_member_start_ && !flags_accepted(fault)) return true;
  uint32_t in_before = s.avail_in;
  uint32_t out_before = s.avail_out;
  int status = isal_inflate(&s);
  if (status == ISAL_INCORRECT_CHECKSUM) {
    fault = GzipFault::kChecksum;
    return true;
  }
  // Nothing but "carry on" is expected of a gzip member.
  if (status != ISAL_DECOMP_OK && status != ISAL_END_INPUT) {
    fault = GzipFault::kCorrupt;
    return true;
  }
  if (s.block_state == ISAL_BLOCK_FINISH) return false;
  // A call that moved nothing waits for more input: with none to come the
  // member is cut short; with a full buffer it can never go on.
  starved_ = s.avail_in == in_before && s.avail_out == out_before;
  if (starved_ && input_ended_) {
    fault = GzipFault::kTruncated;
    return true;
  }
  if (starved_ && s.avail_in == kInputSize) {
    fault = GzipFault::kCorrupt;
    return true;
  }
  return false;
}

bool Inflater::flags_accepted(GzipFault& fault) {
  inflate_state& s = *state_;
  while (s.avail_in <= kFlagsAt && !input_ended_) {
    if (!read_input()) {
      fault = GzipFault::kReadError;
      return false;
    }
  }
  at_member_start_ = false;
  // A header cut before its flags is the inflater's to call cut short.
  if (s.avail_in > kFlagsAt && (s.next_in[kFlagsAt] & kRefusedFlags) != 0) {
    fault = GzipFault::kCorrupt;
    return false;
  }
  return true;
}

// After a member comes another member, the end of the file, or bytes that
// gzip reads as trailing garbage, except zeros to the end (padding), which
// it passes over in silence. True when a member follows.
bool Inflater::next_member(GzipFault& fault) {
  inflate_state& s = *state_;
  while (s.avail_in < sizeof kMagic && !input_ended_) {
    if (!read_input()) {
      fault = GzipFault::kReadError;
      return false;
    }
  }
  if (s.avail_in == 0) return false;
  if (s.avail_in >= sizeof kMagic && std::memcmp(s.next_in, kMagic, sizeof kMagic) == 0) {
    isal_inflate_reset(&s);
    starved_ = false;
    at_member_start_ = true;
    return true;
  }
  fault = after_zeros();
  return false;
}

GzipFault Inflater::after_zeros() {
  inflate_state& s = *state_;
  for (;;) {
    for (; s.avail_in > 0; ++s.next_in, --s.avail_in) {
      if (*s.next_in != 0) return GzipFault::kTrailingGarbage;
    }
    if (input_ended_) return GzipFault::kNone;
    if (!read_input()) return GzipFault::kReadError;
  }
}

// Moves what is left of the input to the front of the buffer and reads
// more after it; false on a read error. Called only with room to read into.
bool Inflater::read_input() {
  inflate_state& s = *state_;
  if (s.avail_in > 0 && s.next_in != input_) std::memmove(input_, s.next_in, s.avail_in);
  s.next_in = input_;
  long got = platform::read_at(fd_, input_ + s.avail_in, kInputSize - s.avail_in, offset_);
  if (got < 0) return false;
  if (got == 0) input_ended_ = true;
  offset_ += static_cast<uint64_t>(got);
  s.avail_in += static_cast<uint32_t>(got);
  return true;
}

Inflater inflater;

}  // namespace

bool is_plain_gzip_command(const char* command) {
  for (const CommandForm& form : kPlainGzipForms) {
    if (matches_form(command, form)) return true;
  }
  return false;
}

bool start_inflating(std::FILE* stream, const char* command) {
  return is_plain_gzip_command(command) && inflater.start(stream);
}

bool is_inflating(const std::FILE* stream) { return inflater.inflating(stream); }

bool take_inflated_block(const std::FILE* stream, const char*& data, std::size_t& size) {
  if (!inflater.inflating(stream)) return false;
  size = inflater.take_block(data);
  return true;
}

GzipEnd stop_inflating(const std::FILE* stream) {
  if (!inflater.inflating(stream)) return {};
  return inflater.stop();
}

const char* gzip_fault_reason(GzipFault fault) {
  for (const FaultReason& row : kFaultReasons) {
    if (row.fault == fault) return row.text;
  }
  return "";
}
