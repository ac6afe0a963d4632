#include "driver/chunked_read.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

#include "base/diagnostics.h"
#include "driver/chunk_results.h"
#include "driver/chunk_settings.h"
#include "driver/chunk_worker.h"
#include "driver/inflated_blocks.h"
#include "driver/line_loop.h"
#include "input/line_chunks.h"
#include "platform/byte_range.h"
#include "platform/platform.h"
#include "platform/worker_process.h"
#include "process/assoc_maps.h"
#include "process/line_processing.h"

namespace {

// ---- In the worker ----

// The chunks after the main process's own are numbered from 0; the main
// process hands each worker the number of its next chunk through a pipe of
// its own, as the worker comes free, and closes it when it is done.
// How many chunks a worker is handed ahead: its next one waits while the
// result of the one before waits to be taken.
constexpr std::size_t kChunksHandedAhead = 2;

// A worker reads the chunks it is handed, in ascending order, and hands
// over each chunk's result before it starts the next. Its cuts stand where
// the main process's stood when it started.
struct WorkerJob {
  Settings* s;
  std::FILE* stream;
  LogfileEntry* entry;
  ChunkCuts* cuts;
  uint64_t first;  // where the chunks after the main process's own begin
  int command_fd;  // the numbers of its chunks come here
  // The writing ends of the workers' pipes, its own among them: closed in
  // the worker, so that each pipe ends when the main process closes it.
  const std::vector<int>* command_ends;
};

// A chunk's end for its byte range: the last chunk reads on to whatever end
// the file has.
uint64_t range_end(const ChunkCuts& cuts, uint64_t end) { return end < cuts.size() ? end : platform::kToFileEnd; }

// A chunk of the logfile as a stream of its own.
std::FILE* open_chunk(std::FILE* stream, uint64_t begin, uint64_t end, platform::ByteRange*& range) {
  std::FILE* chunk = platform::open_byte_range(stream, begin, end, range);
  if (chunk == nullptr) fatal_error("Ran out of memory: cannot continue");
  return chunk;
}

std::FILE* open_chunk(std::FILE* stream, uint64_t begin, uint64_t end) {
  platform::ByteRange* range = nullptr;
  return open_chunk(stream, begin, end, range);
}

// A fresh reader on a chunk, as at the start of a file.
LinesEnd read_chunk(Settings& s, std::FILE* stream, uint64_t begin, uint64_t end, LogfileEntry& entry) {
  auto reader = std::make_unique<LoopReader>();
  mark_line_pools(reader->input.fields);
  std::FILE* chunk = open_chunk(stream, begin, end);
  LinesEnd lines_end = read_lines(s, *reader, chunk, entry);
  std::fclose(chunk);
  return lines_end;
}

void work_on_chunks(int result_fd, void* context) {
  const WorkerJob& job = *static_cast<const WorkerJob*>(context);
  for (int fd : *job.command_ends) close(fd);
  WorkerState state;
  become_worker(state, result_fd, *job.entry);
  ChunkCuts& cuts = *job.cuts;
  uint64_t begin = job.first;
  uint64_t at = 0;  // the number of the chunk that starts at `begin`
  uint64_t wanted = 0;
  while (platform::read_result_bytes(job.command_fd, &wanted, sizeof wanted)) {
    for (; at < wanted && begin < cuts.size(); ++at) begin = cuts.next();
    if (begin >= cuts.size()) return;
    uint64_t end = cuts.next();
    start_piece(state);
    read_chunk(*job.s, job.stream, begin, range_end(cuts, end), *job.entry);
    hand_over(state);
    begin = end;
    ++at;
  }
}

// ---- In the main process ----

class ChunkedRead {
 public:
  // `own_share`: where this process's own chunk ends at the least.
  ChunkedRead(Settings& s, std::FILE* stream, LogfileEntry& entry, ChunkCuts cuts, uint64_t own_share)
      : s_(s), stream_(stream), entry_(entry), cuts_(std::move(cuts)), own_share_(own_share) {}
  ~ChunkedRead() {
    for (Worker& worker : workers_) {
      platform::stop_worker(worker.process);
      close_commands(worker);
    }
  }
  ChunkedRead(const ChunkedRead&) = delete;
  ChunkedRead& operator=(const ChunkedRead&) = delete;

  // False when the logfile's format could not be detected.
  bool run() {
    uint64_t begin = cuts_.size();
    LinesEnd end = read_own_chunk(begin);
    std::size_t chunks = 1;
    for (uint64_t j = 0; begin < cuts_.size() && !left(end); ++j, ++chunks) {
      uint64_t next = cuts_.next();
      follow_stream(begin);
      if (!take_from_worker(j)) end = read_chunk(s_, stream_, begin, range_end(cuts_, next), entry_);
      begin = next;
    }
    // Every result wanted has been taken: what the workers do now is of no
    // use, and ending them does not hang on a pipe left open.
    for (const Worker& worker : workers_) platform::signal_stop(worker.process);
    for (Worker& worker : workers_) {
      platform::stop_worker(worker.process);
      close_commands(worker);
    }
    workers_.clear();
    assoc_fold_apart(SearchAssoc);
    assoc_fold_apart(FailAssoc);
    follow_stream(cuts_.size());
    note_chunks_read(chunks, false);
    return end != LinesEnd::kCannotDetect;
  }

 private:
  struct Worker {
    platform::WorkerProcess process;
    int command_fd = -1;  // the writing end of its pipe of chunk numbers
  };

  // The other readers are workers, no more of them than chunks after this
  // process's own. Each is handed a few chunks to begin with, then the next
  // one not yet handed out each time its result is taken, so that a worker
  // held up (a busy CPU) reads fewer chunks rather than holding the run
  // back. This process counts apart while they live, so that it writes none
  // of the pages they share with it.
  void start_workers(uint64_t first) {
    ahead_ = cuts_;
    ahead_begin_ = first;
    std::size_t count = 0;
    ChunkCuts counting = cuts_;
    const auto most = static_cast<std::size_t>(chunk_settings().readers - 1);
    for (uint64_t at = first; at < cuts_.size() && count < most; at = counting.next()) ++count;
    workers_.resize(count);
    jobs_.resize(count);
    command_ends_.reserve(count);
    for (std::size_t k = 0; k < count; ++k) start_worker(k, first);
    for (std::size_t round = 0; round < kChunksHandedAhead; ++round) {
      for (std::size_t k = 0; k < count; ++k) hand_next(k);
    }
    assoc_count_apart(SearchAssoc);
    assoc_count_apart(FailAssoc);
  }

  void start_worker(std::size_t k, uint64_t first) {
    int ends[2];
    if (pipe(ends) != 0) return;
    command_ends_.push_back(ends[1]);
    jobs_[k] = WorkerJob{&s_, stream_, &entry_, &cuts_, first, ends[0], &command_ends_};
    bool started = platform::start_worker(workers_[k].process, work_on_chunks, &jobs_[k]);
    close(ends[0]);
    workers_[k].command_fd = ends[1];
    if (!started) close_commands(workers_[k]);
  }

  void close_commands(Worker& worker) {
    if (worker.command_fd < 0) return;
    close(worker.command_fd);
    command_ends_.erase(std::find(command_ends_.begin(), command_ends_.end(), worker.command_fd));
    worker.command_fd = -1;
  }

  // Hands worker `k` the next chunk not yet handed out, if there is one.
  // When none is left its pipe is closed: it ends by itself after its last
  // result, while this process takes the others' results.
  void hand_next(std::size_t k) {
    Worker& worker = workers_[k];
    if (worker.process.pid < 0) return;
    if (ahead_begin_ >= cuts_.size()) {
      close_commands(worker);
      return;
    }
    if (!hand(worker, handed_)) {
      platform::stop_worker(worker.process);
      return;
    }
    owners_.push_back(static_cast<int>(k));
    ++handed_;
    ahead_begin_ = ahead_.next();
  }

  static bool hand(const Worker& worker, uint64_t chunk) {
    return worker.command_fd >= 0 && platform::send_bytes(worker.command_fd, &chunk, sizeof chunk);
  }

  // The worker handed chunk `j`, if any; -1 leaves it to this process.
  int owner_of(uint64_t j) const { return j < owners_.size() ? owners_[j] : -1; }

  // A worker that fails leaves its chunks to this process, which reads
  // them in their turn.
  bool take_from_worker(uint64_t j) {
    int k = owner_of(j);
    if (k < 0) {
      // Chunks past those handed out stay in step: none is ever handed twice.
      if (j == handed_ && ahead_begin_ < cuts_.size()) {
        owners_.push_back(-1);
        ++handed_;
        ahead_begin_ = ahead_.next();
      }
      return false;
    }
    platform::WorkerProcess& worker = workers_[static_cast<std::size_t>(k)].process;
    if (worker.pid < 0) return false;
    if (receive_chunk_result(worker.result_fd, received_) && take_chunk_result(received_, entry_)) {
      hand_next(static_cast<std::size_t>(k));
      return true;
    }
    platform::stop_worker(worker);
    return false;
  }

  // This process's own chunk is read as one reader reads the file's start
  // until the formats are settled: a format told by the first line looks
  // at the line after it as far as the buffer holds, and formats that turn
  // out not to allow cuts read the whole file here. Then the chunk ends at
  // the first cut after where the reader stands, and the workers start;
  // `next` is where the chunks after it begin (the file's size: none).
  LinesEnd read_own_chunk(uint64_t& next) {
    auto reader = std::make_unique<LoopReader>();
    mark_line_pools(reader->input.fields);
    platform::ByteRange* range = nullptr;
    std::FILE* own = open_chunk(stream_, 0, platform::kToFileEnd, range);
    LinesEnd end = read_lines(s_, *reader, own, entry_, true);
    next = cuts_.size();
    if (end == LinesEnd::kMoreLines && formats_allow_cuts(entry_.formats)) {
      LineBuffer& buffer = reader->input.buffer;
      next = cuts_.next(std::max(position_reached(*range, buffer), own_share_));
      if (next < cuts_.size()) {
        end_own_chunk_at(*range, buffer, next);
        start_workers(next);
      }
    }
    if (end == LinesEnd::kMoreLines) end = read_lines(s_, *reader, own, entry_);
    std::fclose(own);
    return end;
  }

  // Where in the file the reader's cursor stands: the range has given
  // nothing that the buffer does not hold.
  static uint64_t position_reached(const platform::ByteRange& range, const LineBuffer& buffer) {
    return platform::byte_range_position(range) - static_cast<uint64_t>(buffer.data_end - buffer.cursor);
  }

  // The chunk ends at `end`, which the buffer may already hold.
  static void end_own_chunk_at(platform::ByteRange& range, LineBuffer& buffer, uint64_t end) {
    uint64_t given = platform::byte_range_position(range);
    if (end >= given) platform::set_byte_range_end(range, end);
    else buffer_end_at(buffer, buffer.data_end - (given - end));
  }

  // The rest of the logfile is left: its format cannot be told, or it has
  // nothing to analyse.
  static bool left(LinesEnd end) { return end == LinesEnd::kCannotDetect || end == LinesEnd::kNothingToAnalyse; }

  // The logfile's own stream stands where the reading has got to, for the
  // progress line on a terminal.
  void follow_stream(uint64_t at) {
    if (at < cuts_.size()) std::fseek(stream_, static_cast<long>(at), SEEK_SET);
    else std::fseek(stream_, 0, SEEK_END);
  }

  Settings& s_;
  std::FILE* stream_;
  LogfileEntry& entry_;
  ChunkCuts cuts_;
  uint64_t own_share_;
  std::vector<Worker> workers_;
  std::vector<WorkerJob> jobs_;
  std::vector<int> command_ends_;
  // The cuts of the chunks handed out: where the next one to hand out
  // begins, and who was handed each (by its number; -1: this process).
  ChunkCuts ahead_ = cuts_;
  uint64_t ahead_begin_ = 0;
  uint64_t handed_ = 0;
  std::vector<int> owners_;
  ReceivedResult received_;  // kept for the next, with its file if it has one
};

// How many chunks of even size a logfile is cut into for each worker, at
// the default settings: enough that a reader held up (a CPU busy with
// something else) leaves its share to the others, few enough that each
// chunk is worth its result.
constexpr uint64_t kChunksPerReader = 4;
// With fewer workers than this, each reads one chunk: a result waits in its
// pipe until the main process has read its own share, and a worker with
// another chunk to read would wait with it.
constexpr uint64_t kFewestWorkersForMore = 4;

uint64_t chunks_per_worker(uint64_t workers) { return workers < kFewestWorkersForMore ? 1 : kChunksPerReader; }

// The main process reads the file's start in one chunk: with few readers a
// chunk of the workers' size would leave it waiting. It takes every result
// after it, which from four workers on is worth a quarter of its share;
// below that there are one or two results, and a smaller share would only
// leave it waiting for the workers' larger ones.
uint64_t own_share(uint64_t bytes, uint64_t readers) {
  uint64_t share = bytes / readers;
  return readers - 1 < kFewestWorkersForMore ? share : share * 3 / 4;
}

struct ChunkPlan {
  ChunkCuts cuts;
  uint64_t own_share;
};

std::optional<ChunkPlan> plan_chunks(std::FILE* stream, const LogfileEntry& entry) {
  const ChunkSettings& settings = chunk_settings();
  if (settings.readers < 2 || entry.formats == nullptr || entry.is_pipe || stream == stdin) return std::nullopt;
  if (!formats_may_allow_cuts(entry.formats)) return std::nullopt;
  int64_t size = platform::regular_stream_size(stream);
  if (size < 0 || static_cast<uint64_t>(size) <= settings.threshold) return std::nullopt;
  uint64_t bytes = static_cast<uint64_t>(size);
  if (settings.chunk_bytes != 0) return ChunkPlan{ChunkCuts(stream, bytes, settings.chunk_bytes), 0};
  // A chunk too small to be worth a worker's start shares among fewer.
  if (bytes < 2 * smallest_share()) return std::nullopt;
  const auto workers = static_cast<uint64_t>(settings.readers - 1);
  uint64_t own = own_share(bytes, workers + 1);
  uint64_t chunk = std::max(smallest_share(), (bytes - own) / (workers * chunks_per_worker(workers)));
  // The workers' chunks follow this process's own, a few a worker at most.
  std::vector<uint64_t> wanted;
  for (uint64_t at = own; at < bytes; at += chunk) wanted.push_back(at);
  return ChunkPlan{ChunkCuts(stream, bytes, std::move(wanted)), own};
}

}  // namespace

bool read_logfile(Settings& s, LoopReader& reader, std::FILE* stream, LogfileEntry& entry) {
  if (reads_in_inflated_blocks(stream, entry)) return read_in_inflated_blocks(s, reader, stream, entry);
  std::optional<ChunkPlan> plan = plan_chunks(stream, entry);
  if (!plan) {
    note_chunks_read(1, false);
    return read_logfile_lines(s, reader, stream, entry);
  }
  return ChunkedRead(s, stream, entry, std::move(plan->cuts), plan->own_share).run();
}
