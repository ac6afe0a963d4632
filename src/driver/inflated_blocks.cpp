#include "driver/inflated_blocks.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/diagnostics.h"
#include "driver/chunk_results.h"
#include "driver/chunk_worker.h"
#include "driver/chunk_settings.h"
#include "input/gzip_reader.h"
#include "input/line_chunks.h"
#include "platform/byte_range.h"
#include "platform/worker_process.h"
#include "process/assoc_maps.h"

namespace {

// The inflated text a block holds, about, at the default settings: a
// block's result is taken by this process alone, so a block is worth a
// few thousand lines; and a few blocks a worker, in memory every reader
// maps, stay within what a reader may add.
constexpr std::size_t kBlockBytes = 1 << 20;
// Room past a block's size for the lines around its cut (safe_cut looks at
// the lines on either side, neither long).
constexpr std::size_t kCutRoom = 4 * kLongLine;
// Blocks in the ring for each worker: one read while the next waits.
constexpr std::size_t kSlotsPerWorker = 2;
// The inflater sets the pace: it gives text about as fast as three readers
// parse it (bench/cores_bench.sh, gz-1m), and a worker more only costs its
// start and its share of the results.
constexpr std::size_t kMostWorkers = 4;
constexpr int kFewestReaders = 4;

// The logfile's inflated text, pulled from the gzip reader in order.
class InflatedSource {
 public:
  explicit InflatedSource(std::FILE* stream) : stream_(stream) {}

  // Up to `n` bytes; fewer only at the end of the data.
  std::size_t pull(char* to, std::size_t n) {
    std::size_t got = 0;
    while (got < n && !ended_) {
      if (begin_ == size_) {
        begin_ = size_ = 0;
        if (!take_inflated_block(stream_, data_, size_) || size_ == 0) {
          ended_ = true;
          break;
        }
      }
      std::size_t take = std::min(n - got, size_ - begin_);
      std::memcpy(to + got, data_ + begin_, take);
      begin_ += take;
      got += take;
    }
    gave_data_ = gave_data_ || got > 0;
    return got;
  }
  bool ended() const { return ended_; }
  bool gave_data() const { return gave_data_; }

 private:
  std::FILE* stream_;
  const char* data_ = nullptr;
  std::size_t begin_ = 0;
  std::size_t size_ = 0;
  bool ended_ = false;
  bool gave_data_ = false;
};

// A stream over a block of the text and, while `go_on`, what follows it:
// the bytes after its cut already pulled (`after`), then the rest of the
// source. While `keep` those pulled now are kept in `after` too, so that
// they can still begin the next block.
struct BlockThenRest {
  const char* block;
  std::size_t length;
  std::string* after;
  InflatedSource* source;
  bool go_on = true;
  bool keep = true;
  uint64_t served = 0;
  std::size_t after_at = 0;  // what of `after` has been served
};

ssize_t read_block_then_rest(void* cookie, char* to, std::size_t n) {
  auto& f = *static_cast<BlockThenRest*>(cookie);
  if (f.served < f.length) {
    std::size_t take = std::min<uint64_t>(n, f.length - f.served);
    std::memcpy(to, f.block + f.served, take);
    f.served += take;
    return static_cast<ssize_t>(take);
  }
  if (!f.go_on) return 0;
  if (f.after_at == f.after->size()) {
    if (!f.keep) {
      std::size_t got = f.source->pull(to, n);
      f.served += got;
      return static_cast<ssize_t>(got);
    }
    std::size_t old = f.after->size();
    f.after->resize(old + n);
    std::size_t got = f.source->pull(f.after->data() + old, n);
    f.after->resize(old + got);
  }
  std::size_t take = std::min(n, f.after->size() - f.after_at);
  std::memcpy(to, f.after->data() + f.after_at, take);
  f.after_at += take;
  f.served += take;
  return static_cast<ssize_t>(take);
}

std::FILE* open_block_then_rest(BlockThenRest& f) {
  cookie_io_functions_t functions{read_block_then_rest, nullptr, nullptr, nullptr};
  std::FILE* stream = fopencookie(&f, "r", functions);
  if (stream == nullptr) fatal_error("Ran out of memory: cannot continue");
  // Unbuffered: what the stream has served is then what the reader holds.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

// A block as a stream of its own.
std::FILE* open_block(const char* block, std::size_t length) {
  std::FILE* stream = fmemopen(const_cast<char*>(block), length, "r");
  if (stream == nullptr) fatal_error("Ran out of memory: cannot continue");
  return stream;
}

// A fresh reader on a block, as at the start of a file.
void read_block(Settings& s, const char* block, std::size_t length, LogfileEntry& entry) {
  auto reader = std::make_unique<LoopReader>();
  mark_line_pools(reader->input.fields);
  std::FILE* stream = open_block(block, length);
  read_lines(s, *reader, stream, entry);
  std::fclose(stream);
}

// What a worker is told: read `length` bytes of slot `slot`.
struct BlockCommand {
  uint32_t slot;
  uint32_t length;
};

struct WorkerJob {
  Settings* s;
  LogfileEntry* entry;
  const char* ring;
  std::size_t slot_bytes;
  int command_fd;
  const std::vector<int>* command_ends;  // closed in the worker
};

void work_on_blocks(int result_fd, void* context) {
  const WorkerJob& job = *static_cast<const WorkerJob*>(context);
  for (int fd : *job.command_ends) close(fd);
  WorkerState state;
  become_worker(state, result_fd, *job.entry);
  BlockCommand command{};
  while (platform::read_result_bytes(job.command_fd, &command, sizeof command)) {
    start_piece(state);
    read_block(*job.s, job.ring + command.slot * job.slot_bytes, command.length, *job.entry);
    hand_over(state);
  }
}

class InflatedBlocks {
 public:
  InflatedBlocks(Settings& s, LoopReader& reader, std::FILE* stream, LogfileEntry& entry)
      : s_(s), reader_(reader), stream_(stream), entry_(entry), source_(stream) {
    const ChunkSettings& settings = chunk_settings();
    block_bytes_ = settings.chunk_bytes != 0
                       ? static_cast<std::size_t>(std::min<uint64_t>(settings.chunk_bytes, kBlockBytes))
                       : kBlockBytes;
    slot_bytes_ = block_bytes_ + kCutRoom;
    workers_.resize(std::min(static_cast<std::size_t>(settings.readers - 1), kMostWorkers));
    slots_ = workers_.size() * kSlotsPerWorker;
  }
  ~InflatedBlocks() {
    end_workers();
    platform::unmap_shared(ring_, ring_bytes_);
  }
  InflatedBlocks(const InflatedBlocks&) = delete;
  InflatedBlocks& operator=(const InflatedBlocks&) = delete;

  bool run() {
    ring_bytes_ = slots_ * slot_bytes_;
    ring_ = static_cast<char*>(platform::map_shared(ring_bytes_));
    LinesEnd end = ring_ != nullptr ? read_first_block() : read_all_here();
    if (pipelined_ && end == LinesEnd::kEndOfInput) {
      while (next_block_due()) take(taken_++);
      if (cut_off_) read_rest_here();
    }
    end_workers();
    assoc_fold_apart(SearchAssoc);
    assoc_fold_apart(FailAssoc);
    note_read_elsewhere(reader_.input.buffer, stream_, source_.gave_data());
    note_chunks_read(static_cast<std::size_t>(std::max<uint64_t>(taken_, 1)), false);
    return end != LinesEnd::kCannotDetect;
  }

 private:
  struct Worker {
    platform::WorkerProcess process;
    int command_fd = -1;
    std::size_t handed = 0;  // blocks handed and not yet taken
  };

  char* slot(uint64_t block) const { return ring_ + (block % slots_) * slot_bytes_; }

  // Fills the slot of block `filled_` with what follows the last cut, and
  // cuts it at the first safe place past the block's size. False when no
  // text is left; `cut_off_` when no safe place could be found (lines
  // too long), the slot then holding all it could.
  bool form_block(std::size_t& length) {
    char* at = slot(filled_);
    std::size_t held = after_.size();
    std::memcpy(at, after_.data(), held);
    after_.clear();
    held += source_.pull(at + held, slot_bytes_ - held);
    if (held == 0) return false;
    uint64_t size = source_.ended() ? begun_ + held : UINT64_MAX;
    uint64_t cut = first_safe_cut(at, begun_, held, begun_ + std::min(block_bytes_, held), size) - begun_;
    if (cut >= held && !source_.ended()) {
      cut_off_ = true;
      length = held;
      return true;
    }
    length = static_cast<std::size_t>(std::min<uint64_t>(cut, held));
    after_.assign(at + length, held - length);
    begun_ += length;
    return true;
  }

  // The first block is read here, as one reader reads the file's start:
  // once the formats are settled the workers start, when they allow cuts;
  // else the rest is read here through the same stream.
  LinesEnd read_first_block() {
    std::size_t length = 0;
    if (!form_block(length)) return read_all_here();
    lengths_.push_back(length);
    BlockThenRest first{slot(0), length, &after_, &source_};
    first.go_on = true;
    std::FILE* stream = open_block_then_rest(first);
    mark_line_pools(reader_.input.fields);
    LinesEnd end = read_lines(s_, reader_, stream, entry_, true);
    first.keep = false;
    LineBuffer& buffer = reader_.input.buffer;
    pipelined_ = end == LinesEnd::kMoreLines && formats_allow_cuts(entry_.formats) && !cut_off_ &&
                 first.served - static_cast<uint64_t>(buffer.data_end - buffer.cursor) <= length;
    if (pipelined_) {
      if (first.served > length) buffer_end_at(buffer, buffer.data_end - (first.served - length));
      first.go_on = false;
      filled_ = 1;
      start_workers();
      // The workers start on the next blocks while this process reads its own.
      next_block_due();
    }
    // Else the rest is read here: the bytes after the block already pulled
    // are in `after_`, and the rest comes from the source.
    if (end == LinesEnd::kMoreLines) end = read_lines(s_, reader_, stream, entry_);
    std::fclose(stream);
    if (pipelined_) taken_ = 1;
    return end;
  }

  // Without the ring, or for a file of nothing: one reader, here.
  LinesEnd read_all_here() {
    BlockThenRest all{nullptr, 0, &after_, &source_};
    all.keep = false;
    std::FILE* stream = open_block_then_rest(all);
    mark_line_pools(reader_.input.fields);
    LinesEnd end = read_lines(s_, reader_, stream, entry_);
    std::fclose(stream);
    return end;
  }

  // The block cut off and the rest of the text, read here by a fresh reader.
  void read_rest_here() {
    BlockThenRest rest{slot(filled_ - 1), lengths_.back(), &after_, &source_};
    rest.keep = false;
    auto reader = std::make_unique<LoopReader>();
    mark_line_pools(reader->input.fields);
    std::FILE* stream = open_block_then_rest(rest);
    read_lines(s_, *reader, stream, entry_);
    std::fclose(stream);
  }

  // Forms and hands out blocks while slots are free; whether a block is
  // there to take. A block that could not be cut stops the forming: the
  // ones before it are taken, then it and the rest are read here.
  bool next_block_due() {
    while (!cut_off_ && !source_done_ && filled_ - taken_ < slots_) {
      std::size_t length = 0;
      if (!form_block(length)) {
        source_done_ = true;
        break;
      }
      if (cut_off_) {
        lengths_.push_back(length);
        ++filled_;
        return taken_ + 1 < filled_;
      }
      lengths_.push_back(length);
      owners_.push_back(hand(filled_, length));
      ++filled_;
    }
    return taken_ < filled_ - (cut_off_ ? 1 : 0);
  }

  // The worker that reads the block, or -1 for this process.
  int hand(uint64_t block, std::size_t length) {
    for (std::size_t tries = 0; tries < workers_.size(); ++tries) {
      std::size_t k = next_worker_++ % workers_.size();
      Worker& worker = workers_[k];
      if (worker.process.pid < 0 || worker.handed >= kSlotsPerWorker) continue;
      BlockCommand command{static_cast<uint32_t>(block % slots_), static_cast<uint32_t>(length)};
      if (!platform::send_bytes(worker.command_fd, &command, sizeof command)) {
        platform::stop_worker(worker.process);
        continue;
      }
      ++worker.handed;
      return static_cast<int>(k);
    }
    return -1;
  }

  void take(uint64_t block) {
    int k = owners_[block - 1];
    if (k >= 0) {
      Worker& worker = workers_[static_cast<std::size_t>(k)];
      --worker.handed;
      if (worker.process.pid >= 0 && receive_chunk_result(worker.process.result_fd, received_) &&
          take_chunk_result(received_, entry_))
        return;
      platform::stop_worker(worker.process);
    }
    read_block(s_, slot(block), lengths_[block], entry_);
  }

  // The workers, forked once the formats are settled. This process counts
  // apart while they live, so that it writes none of the pages they share
  // with it.
  void start_workers() {
    command_ends_.reserve(workers_.size());
    for (std::size_t k = 0; k < workers_.size(); ++k) {
      int ends[2];
      if (pipe(ends) != 0) continue;
      command_ends_.push_back(ends[1]);
      jobs_.push_back(WorkerJob{&s_, &entry_, ring_, slot_bytes_, ends[0], &command_ends_});
    }
    jobs_.shrink_to_fit();
    for (std::size_t k = 0; k < jobs_.size(); ++k) {
      platform::start_worker(workers_[k].process, work_on_blocks, &jobs_[k]);
      close(jobs_[k].command_fd);
      workers_[k].command_fd = command_ends_[k];
    }
    assoc_count_apart(SearchAssoc);
    assoc_count_apart(FailAssoc);
  }

  // Every result wanted has been taken: ending the workers does not hang
  // on a pipe left open.
  void end_workers() {
    for (Worker& worker : workers_) {
      platform::stop_worker(worker.process);
      if (worker.command_fd >= 0) close(worker.command_fd);
      worker.command_fd = -1;
    }
  }

  Settings& s_;
  LoopReader& reader_;
  std::FILE* stream_;
  LogfileEntry& entry_;
  InflatedSource source_;
  std::size_t block_bytes_ = kBlockBytes;
  std::size_t slot_bytes_ = 0;
  std::size_t slots_ = 0;
  char* ring_ = nullptr;
  std::size_t ring_bytes_ = 0;
  std::string after_;     // the text after the last cut, not yet in a block
  uint64_t begun_ = 0;    // where in the text the next block begins
  uint64_t filled_ = 0;   // blocks formed
  uint64_t taken_ = 0;    // blocks whose lines are counted
  bool source_done_ = false;
  bool cut_off_ = false;
  bool pipelined_ = false;  // the first block was cut off the rest
  std::vector<std::size_t> lengths_;  // of each block formed
  std::vector<int> owners_;           // of each block after the first
  std::vector<Worker> workers_;
  std::vector<WorkerJob> jobs_;
  std::vector<int> command_ends_;
  std::size_t next_worker_ = 0;
  ReceivedResult received_;
};

}  // namespace

bool reads_in_inflated_blocks(std::FILE* stream, const LogfileEntry& entry) {
  const ChunkSettings& settings = chunk_settings();
  // One reader already keeps two CPUs busy, the inflater's thread and the
  // parsing; blocks pay only with two workers or more beside them. And at
  // the default settings they cannot pay: one reader's line loop keeps
  // pace with the inflater, so the whole run of one reader takes what
  // inflating alone takes (the 1M-line .gz: 0.090 s; in blocks the main
  // process spends 0.087 s on pulling the text alone), and blocks only add
  // their costs (the first block read here after the workers are forked,
  // every page it writes then copied; the results taken; the workers
  // ended): 0.13 s (bench/cores_bench.sh, gz-1m). Blocks are read only
  // with the chunk size set (the tests' settings), where they keep their
  // rules tested.
  if (settings.chunk_bytes == 0 || settings.readers < kFewestReaders || entry.formats == nullptr) return false;
  if (!is_inflating(stream)) return false;
  if (!formats_may_allow_cuts(entry.formats)) return false;
  int64_t size = platform::regular_stream_size(stream);
  return size >= 0 && static_cast<uint64_t>(size) > settings.threshold;
}

bool read_in_inflated_blocks(Settings& s, LoopReader& reader, std::FILE* stream, LogfileEntry& entry) {
  return InflatedBlocks(s, reader, stream, entry).run();
}
