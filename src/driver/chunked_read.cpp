#include "driver/chunked_read.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "driver/chunk_results.h"
#include "driver/chunk_worker.h"
#include "driver/line_loop.h"
#include "input/line_buffer.h"
#include "input/line_chunks.h"
#include "records/line_fields.h"
#include "platform/byte_range.h"
#include "platform/platform.h"
#include "platform/worker_process.h"
#include "process/line_processing.h"

namespace {

constexpr int kDefaultReaderLimit = 8;
constexpr int kReaderLimit = 64;
constexpr uint64_t kDefaultThreshold = 4u << 20;
constexpr uint64_t kSmallestShare = 1u << 20;

uint64_t positive_env(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text < '0' || *text > '9') return 0;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 10);
  return *end == '\0' ? value : 0;
}

ChunkSettings settings_from_env() {
  ChunkSettings settings;
  uint64_t readers = positive_env("VANTREL_THREADS");
  if (readers == 0) readers = static_cast<uint64_t>(std::min(platform::cpus_available(), kDefaultReaderLimit));
  settings.readers = static_cast<int>(std::min<uint64_t>(readers, kReaderLimit));
  settings.chunk_bytes = positive_env("VANTREL_CHUNK_BYTES");
  settings.threshold = settings.chunk_bytes != 0 ? settings.chunk_bytes : kDefaultThreshold;
  return settings;
}

// ---- In the worker ----

// A worker reads every stride-th chunk from `first` on, in order, and
// hands over each chunk's result before it starts the next.
struct WorkerJob {
  Settings* s;
  std::FILE* stream;
  LogfileEntry* entry;
  const std::vector<uint64_t>* starts;
  std::size_t first;
  std::size_t stride;
};

uint64_t chunk_end(const std::vector<uint64_t>& starts, std::size_t i) {
  return i + 1 < starts.size() ? starts[i + 1] : platform::kToFileEnd;
}

// What became of the logfile after a chunk or a line.
enum class LineLoopState { kMoreLines, kEndOfInput, kLogfileLeft };

// Whether the logfile's format could be detected is kept in `format_known`.
LineLoopState after_line(const LineVerdict& verdict, const LogfileEntry& entry, bool& format_known) {
  if (!ends_logfile(verdict, entry)) return LineLoopState::kMoreLines;
  format_known = verdict.verdict != Verdict::kCannotDetect;
  return verdict.verdict == Verdict::kEndOfInput ? LineLoopState::kEndOfInput : LineLoopState::kLogfileLeft;
}

LineLoopState read_lines_to_end(Settings& s, std::FILE* stream, LogfileEntry& entry, bool& format_known) {
  LineLoopState state;
  do {
    state = after_line(read_next_line(s, stream, entry), entry, format_known);
  } while (state == LineLoopState::kMoreLines);
  return state;
}

// A fresh line buffer on the chunk, as at the start of a file.
std::FILE* open_chunk(std::FILE* stream, uint64_t begin, uint64_t end) {
  std::FILE* chunk = platform::open_byte_range(stream, begin, end);
  if (chunk == nullptr) fatal_error("Ran out of memory: cannot continue");
  g_line.cursor = nullptr;
  return chunk;
}

void work_on_chunks(int result_fd, void* context) {
  const WorkerJob& job = *static_cast<const WorkerJob*>(context);
  WorkerState state;
  state.result_fd = result_fd;
  state.entry = job.entry;
  become_worker(state);
  const std::vector<uint64_t>& starts = *job.starts;
  for (std::size_t i = job.first; i < starts.size(); i += job.stride) {
    start_piece(state);
    std::FILE* chunk = open_chunk(job.stream, starts[i], chunk_end(starts, i));
    bool format_known = true;
    read_lines_to_end(*job.s, chunk, *job.entry, format_known);
    std::fclose(chunk);
    hand_over(state);
  }
}

// ---- In the main process ----

class ChunkedRead {
 public:
  ChunkedRead(Settings& s, std::FILE* stream, LogfileEntry& entry, std::vector<uint64_t> starts)
      : s_(s), stream_(stream), entry_(entry), starts_(std::move(starts)) {}

  // False when the logfile's format could not be detected.
  bool run() {
    mark_line_pools();
    std::FILE* first = open_chunk(stream_, starts_[0], chunk_end(starts_, 0));
    // The first line settles the formats when the logfile tells its own.
    LineVerdict verdict;
    LineLoopState state;
    do {
      verdict = read_next_line(s_, first, entry_);
      state = after_line(verdict, entry_, format_known_);
    } while (state == LineLoopState::kMoreLines && verdict.verdict == Verdict::kFormatReplaced);
    if (state == LineLoopState::kMoreLines && formats_allow_cuts(entry_.formats)) start_workers();
    if (state == LineLoopState::kMoreLines) state = read_lines_to_end(s_, first, entry_, format_known_);
    std::fclose(first);
    for (std::size_t i = 1; i < starts_.size() && state != LineLoopState::kLogfileLeft; ++i) {
      follow_stream(i);
      if (!take_from_worker(i)) state = read_here(i);
    }
    for (platform::WorkerProcess& worker : workers_) {
      if (state == LineLoopState::kLogfileLeft) platform::stop_worker(worker);
      else platform::finish_worker(worker);
    }
    follow_stream(starts_.size());
    return format_known_;
  }

 private:
  // This process reads the first chunk; the other readers are workers,
  // chunk i going to worker (i - 1) % workers.
  void start_workers() {
    std::size_t count = std::min(starts_.size() - 1, static_cast<std::size_t>(chunk_settings().readers - 1));
    workers_.resize(count);
    jobs_.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
      jobs_[k] = WorkerJob{&s_, stream_, &entry_, &starts_, k + 1, count};
      platform::start_worker(workers_[k], work_on_chunks, &jobs_[k]);
    }
  }

  // A worker that fails leaves the rest of its chunks to this process.
  bool take_from_worker(std::size_t i) {
    if (workers_.empty()) return false;
    platform::WorkerProcess& worker = workers_[(i - 1) % workers_.size()];
    if (worker.pid < 0) return false;
    std::string bytes;
    if (platform::next_result(worker, bytes) && take_chunk_result(bytes, entry_)) return true;
    platform::stop_worker(worker);
    return false;
  }

  LineLoopState read_here(std::size_t i) {
    std::FILE* chunk = open_chunk(stream_, starts_[i], chunk_end(starts_, i));
    LineLoopState state = read_lines_to_end(s_, chunk, entry_, format_known_);
    std::fclose(chunk);
    return state;
  }

  // The logfile's own stream stands where the reading has got to, for the
  // progress line on a terminal.
  void follow_stream(std::size_t done) {
    if (done < starts_.size()) std::fseek(stream_, static_cast<long>(starts_[done]), SEEK_SET);
    else std::fseek(stream_, 0, SEEK_END);
  }

  Settings& s_;
  std::FILE* stream_;
  LogfileEntry& entry_;
  std::vector<uint64_t> starts_;
  std::vector<platform::WorkerProcess> workers_;
  std::vector<WorkerJob> jobs_;
  bool format_known_ = true;
};

// Where the chunks of a logfile shared among `readers` should start. This
// process takes each worker's result once it has read its own chunk, and
// the taking (above all the adding of the pairs) is work that only it does:
// so its own chunk is the smallest and the workers' grow a little from
// the first to the last, so that each result tends to be ready when the one
// before it has been taken, rather than all at once at the end.
std::vector<uint64_t> shared_among_readers(uint64_t bytes, int readers) {
  // Small enough that no share comes near 0, whatever the number of readers.
  const double step = std::min(0.03, 0.5 / readers);
  std::vector<double> shares;
  shares.push_back(1 - readers * step);
  for (int k = 1; k < readers; ++k) shares.push_back(1 - (readers - 1 - k) * step);
  double total = 0;
  for (double share : shares) total += share;
  std::vector<uint64_t> wanted;
  double at = 0;
  for (int k = 0; k + 1 < readers; ++k) {
    at += shares[k] / total * static_cast<double>(bytes);
    wanted.push_back(static_cast<uint64_t>(at));
  }
  return wanted;
}

std::vector<uint64_t> plan_chunks(std::FILE* stream, const LogfileEntry& entry) {
  const ChunkSettings& settings = chunk_settings();
  if (settings.readers < 2 || entry.formats == nullptr || entry.is_pipe || stream == stdin) return {};
  if (!formats_may_allow_cuts(entry.formats)) return {};
  int64_t size = platform::regular_stream_size(stream);
  if (size < 0 || static_cast<uint64_t>(size) <= settings.threshold) return {};
  uint64_t bytes = static_cast<uint64_t>(size);
  if (settings.chunk_bytes != 0) return chunk_starts(stream, bytes, every_chunk_bytes(bytes, settings.chunk_bytes));
  // A chunk too small to be worth a worker's start shares among fewer.
  uint64_t readers = std::min<uint64_t>(settings.readers, std::max<uint64_t>(1, bytes / kSmallestShare));
  return chunk_starts(stream, bytes, shared_among_readers(bytes, static_cast<int>(readers)));
}

}  // namespace

void note_chunks_read(std::size_t chunks, bool ahead) {
  const char* path = std::getenv("VANTREL_CHUNK_COUNT_FILE");
  if (path == nullptr || *path == '\0') return;
  std::FILE* file = std::fopen(path, "a");
  if (file == nullptr) return;
  std::fprintf(file, ahead ? "%zu ahead\n" : "%zu\n", chunks);
  std::fclose(file);
}

const ChunkSettings& chunk_settings() {
  static const ChunkSettings settings = settings_from_env();
  return settings;
}

bool read_logfile(Settings& s, std::FILE* stream, LogfileEntry& entry) {
  std::vector<uint64_t> starts = plan_chunks(stream, entry);
  if (starts.size() < 2) {
    note_chunks_read(1, false);
    return read_logfile_lines(s, stream, entry);
  }
  note_chunks_read(starts.size(), false);
  return ChunkedRead(s, stream, entry, std::move(starts)).run();
}
