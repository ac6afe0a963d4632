#include "driver/chunked_read.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostics.h"
#include "config/run_values.h"
#include "driver/line_loop.h"
#include "driver/terminal_progress.h"
#include "input/line_buffer.h"
#include "input/line_chunks.h"
#include "input/line_fields.h"
#include "platform/byte_range.h"
#include "platform/platform.h"
#include "platform/worker_process.h"
#include "process/assoc_maps.h"
#include "process/line_processing.h"

namespace {

constexpr int kDefaultReaderLimit = 8;
constexpr int kReaderLimit = 64;
constexpr uint64_t kDefaultThreshold = 4u << 20;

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

// For the tests: how many chunks each logfile was read in, one line per
// logfile, appended to the file VANTREL_CHUNK_COUNT_FILE names.
void note_chunk_count(std::size_t chunks) {
  const char* path = std::getenv("VANTREL_CHUNK_COUNT_FILE");
  if (path == nullptr || *path == '\0') return;
  std::FILE* file = std::fopen(path, "a");
  if (file == nullptr) return;
  std::fprintf(file, "%zu\n", chunks);
  std::fclose(file);
}

// ---- A worker's result, as bytes through its pipe ----

class ResultWriter {
 public:
  template <typename T>
  void put(T value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void put_text(std::string_view text) {
    put(static_cast<uint32_t>(text.size()));
    bytes_.append(text);
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class ResultReader {
 public:
  explicit ResultReader(const std::string& bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}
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
  std::size_t offset(const std::string& bytes) const { return static_cast<std::size_t>(at_ - bytes.data()); }
  void skip_to(const std::string& bytes, std::size_t offset) { at_ = bytes.data() + offset; }

 private:
  const char* at_;
  const char* end_;
  bool whole_ = true;
};

struct KeptMessage {
  MessageKind kind;
  char letter;
  int32_t number;
  uint64_t line;  // lines of the chunk read before it
  std::string_view text;
};

struct ChunkResult {
  uint32_t counts[kLineCounters] = {};
  DateCode earliest = kNoUpperBound;
  DateCode latest = 0;
  uint64_t lines = 0;
  std::vector<KeptMessage> messages;
  // Where the (key, target, count) pairs begin in the result's bytes: they
  // are walked there, once to check them and once to add them up, rather
  // than copied.
  std::size_t pairs_at = 0;
};

using KeysByPlace = std::vector<TargetCounts*>[2];

AssocMap* const kCountedMaps[2] = {&SearchAssoc, &FailAssoc};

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

struct WorkerState {
  int result_fd;
  LogfileEntry* entry;
  ResultWriter messages;
  uint32_t message_count = 0;
};

uint64_t chunk_end(const std::vector<uint64_t>& starts, std::size_t i) {
  return i + 1 < starts.size() ? starts[i + 1] : platform::kToFileEnd;
}

void write_result(WorkerState& state) {
  ResultWriter out;
  const LogfileEntry& entry = *state.entry;
  for (uint32_t count : entry.counts) out.put(count);
  out.put(entry.earliest);
  out.put(entry.latest);
  out.put(g_progress.lines_in_run);
  out.put(state.message_count);
  std::string bytes = out.bytes() + state.messages.bytes();
  ResultWriter pairs;
  for (const AssocMap* map : kCountedMaps) {
    uint32_t place = 0;
    uint32_t counted = 0;
    ResultWriter keys;
    for (const auto& [key, counts] : *map) {
      if (!counts.empty() || counts.empty_target_seen()) {
        keys.put(place);
        keys.put(static_cast<uint8_t>(counts.empty_target_seen()));
        keys.put(static_cast<uint32_t>(counts.size()));
        counts.for_each([&](std::string_view target, uint32_t count) {
          keys.put_text(target);
          keys.put(count);
        });
        ++counted;
      }
      ++place;
    }
    pairs.put(counted);
    bytes += pairs.bytes();
    bytes += keys.bytes();
    pairs = ResultWriter{};
  }
  platform::send_result(state.result_fd, bytes);
}

void keep_message(void* context, MessageKind kind, char letter, int number, const char* text) {
  auto& state = *static_cast<WorkerState*>(context);
  state.messages.put(static_cast<uint8_t>(kind));
  state.messages.put(letter);
  state.messages.put(static_cast<int32_t>(number));
  state.messages.put(g_progress.lines_in_run);
  state.messages.put_text(text);
  ++state.message_count;
  if (kind != MessageKind::kFatal) return;
  // The main process gives the fatal error when it reaches this chunk.
  write_result(state);
  std::_Exit(0);
}

// What became of the logfile after a chunk or a line.
enum class LineLoopState { kMoreLines, kEndOfInput, kLogfileLeft };

LineLoopState after_line(const LineVerdict& verdict, const LogfileEntry& entry) {
  if (!ends_logfile(verdict, entry)) return LineLoopState::kMoreLines;
  return verdict.verdict == Verdict::kEndOfInput ? LineLoopState::kEndOfInput : LineLoopState::kLogfileLeft;
}

LineLoopState read_lines_to_end(Settings& s, std::FILE* stream, LogfileEntry& entry) {
  LineLoopState state;
  do {
    state = after_line(read_next_line(s, stream, entry), entry);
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

// Each chunk's result holds what that chunk alone adds: no counts, no
// lines, and no progress or terminal lines of the worker's own.
void start_chunk(WorkerState& state) {
  state.messages = ResultWriter{};
  state.message_count = 0;
  g_progress = ProgressState{};
  LogfileEntry& entry = *state.entry;
  std::fill(std::begin(entry.counts), std::end(entry.counts), 0u);
  entry.earliest = kNoUpperBound;
  entry.latest = 0;
  for (AssocMap* map : kCountedMaps) assoc_forget_counts(*map);
}

void work_on_chunks(int result_fd, void* context) {
  const WorkerJob& job = *static_cast<const WorkerJob*>(context);
  WorkerState state{result_fd, job.entry, {}, 0};
  MessageCapture capture{keep_message, &state};
  capture_messages(&capture);
  g_run.progress_freq = 0;
  g_terminal_progress_on = false;
  const std::vector<uint64_t>& starts = *job.starts;
  for (std::size_t i = job.first; i < starts.size(); i += job.stride) {
    start_chunk(state);
    std::FILE* chunk = open_chunk(job.stream, starts[i], chunk_end(starts, i));
    read_lines_to_end(*job.s, chunk, *job.entry);
    std::fclose(chunk);
    write_result(state);
  }
}

// ---- In the main process ----

bool read_result(const std::string& bytes, ChunkResult& result) {
  ResultReader in(bytes);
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
    message.line = in.get<uint64_t>();
    message.text = in.get_text();
    result.messages.push_back(message);
  }
  result.pairs_at = in.offset(bytes);
  return in.whole();
}

// Walks the pairs of a result: for each key of each map (by its place in
// the map, which every process shares) whether a line met it without a
// target (given to `add` as a count of 0, which no target has), then its
// targets and counts. False when they do not fit the maps or the bytes end
// early; `add` only sees pairs that fit.
template <typename Add>
bool walk_pairs(const std::string& bytes, std::size_t at, const KeysByPlace& keys, Add&& add) {
  ResultReader in(bytes);
  in.skip_to(bytes, at);
  for (int m = 0; m < 2; ++m) {
    uint32_t counted = in.get<uint32_t>();
    for (uint32_t i = 0; i < counted && in.whole(); ++i) {
      uint32_t place = in.get<uint32_t>();
      bool empty_target_seen = in.get<uint8_t>() != 0;
      uint32_t targets = in.get<uint32_t>();
      if (!in.whole() || place >= keys[m].size()) return false;
      if (empty_target_seen) add(*keys[m][place], std::string_view(), 0);
      for (uint32_t t = 0; t < targets && in.whole(); ++t) {
        std::string_view target = in.get_text();
        uint32_t count = in.get<uint32_t>();
        if (in.whole()) add(*keys[m][place], target, count);
      }
    }
  }
  return in.whole() && in.at_end();
}

// The keys of a map by their place in it.
std::vector<TargetCounts*> keys_by_place(AssocMap& map) {
  std::vector<TargetCounts*> keys;
  keys.reserve(map.size());
  for (auto& entry : map) keys.push_back(&entry.second);
  return keys;
}

// The chunk's messages and progress lines in the order one process gives
// them, then its counts. Counts only add up, and a target's count stops
// at the top as it would have line by line.
void take_result(const std::string& bytes, const ChunkResult& result, LogfileEntry& entry, const KeysByPlace& keys) {
  uint64_t lines_given = 0;
  for (const KeptMessage& message : result.messages) {
    count_lines_read(message.line - lines_given);
    lines_given = message.line;
    std::string text(message.text);
    replay_message(message.kind, message.letter, message.number, text.c_str());
  }
  count_lines_read(result.lines - lines_given);
  for (int i = 0; i < kLineCounters; ++i) entry.counts[i] += result.counts[i];
  entry.earliest = std::min(entry.earliest, result.earliest);
  entry.latest = std::max(entry.latest, result.latest);
  // A fatal error has ended the run by now.
  walk_pairs(bytes, result.pairs_at, keys, [](TargetCounts& counts, std::string_view target, uint32_t count) {
    if (count == 0) counts.note_empty_target();
    else counts.add(target, count);
  });
}

class ChunkedRead {
 public:
  ChunkedRead(Settings& s, std::FILE* stream, LogfileEntry& entry, std::vector<uint64_t> starts)
      : s_(s), stream_(stream), entry_(entry), starts_(std::move(starts)) {}

  void run() {
    mark_line_pools();
    std::FILE* first = open_chunk(stream_, starts_[0], chunk_end(starts_, 0));
    // The first line settles the formats when the logfile tells its own.
    LineVerdict verdict;
    LineLoopState state;
    do {
      verdict = read_next_line(s_, first, entry_);
      state = after_line(verdict, entry_);
    } while (state == LineLoopState::kMoreLines && verdict.verdict == Verdict::kFormatReplaced);
    if (state == LineLoopState::kMoreLines && formats_allow_cuts(entry_.formats)) start_workers();
    if (state == LineLoopState::kMoreLines) state = read_lines_to_end(s_, first, entry_);
    std::fclose(first);
    keys_[0] = keys_by_place(SearchAssoc);
    keys_[1] = keys_by_place(FailAssoc);
    for (std::size_t i = 1; i < starts_.size() && state != LineLoopState::kLogfileLeft; ++i) {
      follow_stream(i);
      if (!take_from_worker(i)) state = read_here(i);
    }
    for (platform::WorkerProcess& worker : workers_) {
      if (state == LineLoopState::kLogfileLeft) platform::stop_worker(worker);
      else platform::finish_worker(worker);
    }
    follow_stream(starts_.size());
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
      // Whatever this process has buffered must not be written twice.
      std::fflush(nullptr);
      platform::start_worker(workers_[k], work_on_chunks, &jobs_[k]);
    }
  }

  // A worker that fails leaves the rest of its chunks to this process.
  bool take_from_worker(std::size_t i) {
    if (workers_.empty()) return false;
    platform::WorkerProcess& worker = workers_[(i - 1) % workers_.size()];
    if (worker.pid < 0) return false;
    std::string bytes;
    ChunkResult result;
    auto fits = [](TargetCounts&, std::string_view, uint32_t) {};
    if (!platform::next_result(worker, bytes) || !read_result(bytes, result) ||
        !walk_pairs(bytes, result.pairs_at, keys_, fits)) {
      platform::stop_worker(worker);
      return false;
    }
    take_result(bytes, result, entry_, keys_);
    return true;
  }

  LineLoopState read_here(std::size_t i) {
    std::FILE* chunk = open_chunk(stream_, starts_[i], chunk_end(starts_, i));
    LineLoopState state = read_lines_to_end(s_, chunk, entry_);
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
  KeysByPlace keys_;
};

std::vector<uint64_t> plan_chunks(std::FILE* stream, const LogfileEntry& entry) {
  const ChunkSettings& settings = chunk_settings();
  if (settings.readers < 2 || entry.formats == nullptr || entry.is_pipe || stream == stdin) return {};
  if (!formats_may_allow_cuts(entry.formats)) return {};
  int64_t size = platform::regular_stream_size(stream);
  if (size < 0 || static_cast<uint64_t>(size) <= settings.threshold) return {};
  uint64_t bytes = static_cast<uint64_t>(size);
  uint64_t chunk = settings.chunk_bytes;
  if (chunk == 0) chunk = std::max(settings.threshold, (bytes + settings.readers - 1) / settings.readers);
  return chunk_starts(stream, bytes, chunk);
}

}  // namespace

const ChunkSettings& chunk_settings() {
  static const ChunkSettings settings = settings_from_env();
  return settings;
}

void read_logfile(Settings& s, std::FILE* stream, LogfileEntry& entry) {
  std::vector<uint64_t> starts = plan_chunks(stream, entry);
  if (starts.size() < 2) {
    read_logfile_lines(s, stream, entry);
    note_chunk_count(1);
    return;
  }
  note_chunk_count(starts.size());
  ChunkedRead(s, stream, entry, std::move(starts)).run();
}
