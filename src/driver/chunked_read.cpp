#include "driver/chunked_read.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "driver/chunk_results.h"
#include "driver/chunk_worker.h"
#include "driver/line_loop.h"
#include "input/line_chunks.h"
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

// A chunk of the logfile as a stream of its own.
std::FILE* open_chunk(std::FILE* stream, uint64_t begin, uint64_t end) {
  std::FILE* chunk = platform::open_byte_range(stream, begin, end);
  if (chunk == nullptr) fatal_error("Ran out of memory: cannot continue");
  return chunk;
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
  WorkerState state;
  become_worker(state, result_fd, *job.entry);
  const std::vector<uint64_t>& starts = *job.starts;
  for (std::size_t i = job.first; i < starts.size(); i += job.stride) {
    start_piece(state);
    read_chunk(*job.s, job.stream, starts[i], chunk_end(starts, i), *job.entry);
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
    LinesEnd end = read_first_chunk();
    for (std::size_t i = 1; i < starts_.size() && !left(end); ++i) {
      follow_stream(i);
      if (!take_from_worker(i)) end = read_chunk(s_, stream_, starts_[i], chunk_end(starts_, i), entry_);
    }
    for (platform::WorkerProcess& worker : workers_) {
      if (left(end)) platform::stop_worker(worker);
      else platform::finish_worker(worker);
    }
    follow_stream(starts_.size());
    return end != LinesEnd::kCannotDetect;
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

  // The first line settles the formats when the logfile tells its own; the
  // workers start once it has.
  LinesEnd read_first_chunk() {
    auto reader = std::make_unique<LoopReader>();
    mark_line_pools(reader->input.fields);
    std::FILE* first = open_chunk(stream_, starts_[0], chunk_end(starts_, 0));
    LinesEnd end = read_lines(s_, *reader, first, entry_, true);
    if (end == LinesEnd::kMoreLines && formats_allow_cuts(entry_.formats)) start_workers();
    if (end == LinesEnd::kMoreLines) end = read_lines(s_, *reader, first, entry_);
    std::fclose(first);
    return end;
  }

  // The rest of the logfile is left: its format cannot be told, or it has
  // nothing to analyse.
  static bool left(LinesEnd end) { return end == LinesEnd::kCannotDetect || end == LinesEnd::kNothingToAnalyse; }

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

bool read_logfile(Settings& s, LoopReader& reader, std::FILE* stream, LogfileEntry& entry) {
  std::vector<uint64_t> starts = plan_chunks(stream, entry);
  if (starts.size() < 2) {
    note_chunks_read(1, false);
    return read_logfile_lines(s, reader, stream, entry);
  }
  note_chunks_read(starts.size(), false);
  return ChunkedRead(s, stream, entry, std::move(starts)).run();
}
