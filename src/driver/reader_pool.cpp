#include "driver/reader_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "base/plain_file.h"
#include "driver/chunk_results.h"
#include "driver/chunk_worker.h"
#include "driver/chunk_settings.h"
#include "driver/line_loop.h"
#include "input/format_detection.h"
#include "input/line_chunks.h"
#include "input/logfile_open.h"
#include "platform/platform.h"
#include "platform/worker_process.h"
#include "process/assoc_maps.h"

namespace {

using Slot = std::atomic<int32_t>;
static_assert(Slot::is_always_lock_free, "the queue is shared between processes");

// The queue, in memory the workers share: the next logfile to hand out,
// then for each logfile who took it (0: nobody yet; a worker's number + 1,
// or kTakenByMain). Whoever changes a logfile's slot from 0 reads it, so
// that no logfile is read twice and none is left when a worker ends early.
class SharedQueue {
 public:
  static constexpr int32_t kTakenByMain = -1;

  bool open(std::size_t logfiles) {
    bytes_ = sizeof(Slot) * (logfiles + 1);
    void* memory = platform::map_shared(bytes_);
    if (memory == nullptr) return false;
    slots_ = static_cast<Slot*>(memory);
    for (std::size_t i = 0; i <= logfiles; ++i) new (&slots_[i]) Slot(0);
    logfiles_ = logfiles;
    return true;
  }
  void close() {
    platform::unmap_shared(slots_, bytes_);
    slots_ = nullptr;
  }

  // In a worker: the next logfile nobody has taken, now its own; -1 when
  // none is left.
  int claim_next(int32_t owner) {
    for (;;) {
      auto at = static_cast<std::size_t>(slots_[0].fetch_add(1));
      if (at >= logfiles_) return -1;
      if (claim(at, owner)) return static_cast<int>(at);
    }
  }
  // Takes logfile `at` for `owner` unless someone has; false when taken.
  bool claim(std::size_t at, int32_t owner) {
    int32_t nobody = 0;
    return slots_[at + 1].compare_exchange_strong(nobody, owner);
  }
  int32_t owner(std::size_t at) const { return slots_[at + 1].load(); }

 private:
  Slot* slots_ = nullptr;
  std::size_t bytes_ = 0;
  std::size_t logfiles_ = 0;
};

// Whether a logfile whose format its first line tells begins with a header
// line, so that it is read whole whatever its size.
bool begins_with_header(const LogfileEntry& entry) {
  std::FILE* file = std::fopen(entry.name, "rb");
  if (file == nullptr) return false;
  char start[8];
  std::size_t got = std::fread(start, 1, sizeof start, file);
  std::fclose(file);
  return may_begin_with_header(start, got);
}

// Whether a worker may read the logfile whole: a regular file, read through
// a decompressor or plain, but not a plain one that the main process shares
// among the readers in chunks (above the threshold, with formats that may
// allow cuts).
bool worker_may_read(const LogfileEntry& entry) {
  if (entry.formats == nullptr || names_stdin(entry.name)) return false;
  int64_t size = platform::regular_file_size(entry.name);
  if (size < 0) return false;
  if (read_through_decompressor(entry) || static_cast<uint64_t>(size) <= chunk_settings().threshold) return true;
  if (!formats_may_allow_cuts(entry.formats)) return true;
  return !formats_allow_cuts(entry.formats) && begins_with_header(entry);
}

// The workers of the pool for `readers`: a logfile read through a
// decompressor keeps two CPUs busy already, one inflating (a thread or the
// command) and one parsing, so while one is in the queue a worker stands
// for two readers. On two CPUs one reader of a .gz then fills them, and
// two workers would only add the cost of handing their results over.
std::size_t pool_workers(const std::vector<LogfileEntry*>& logfiles, int readers) {
  auto inflated = [](const LogfileEntry* entry) { return read_through_decompressor(*entry); };
  auto cpus = static_cast<std::size_t>(readers);
  std::size_t workers = std::any_of(logfiles.begin(), logfiles.end(), inflated) ? (cpus + 1) / 2 : cpus;
  return std::min(workers, logfiles.size());
}

struct WorkerJob {
  Settings* s;
  const std::vector<LogfileEntry*>* logfiles;
  SharedQueue* queue;
  int32_t owner;
};

// What a result's tag says of a logfile read whole: whether it could be
// opened, the compressed data it begins with, whether its format was
// known, whether it was read through a decompressor; of its closing,
// close_entry's answer.
ResultTag reading_tag(bool opened, bool format_known, const LogfileEntry& entry) {
  return {opened ? '1' : '0', static_cast<char>(entry.compressed_start), format_known ? '1' : '0',
          entry.is_pipe != 0 ? '1' : '0'};
}

// Opens, reads and closes the logfile as the main process would, handing
// over what its reading gave, then what its closing gave.
// The worker keeps one reader for every logfile it reads, as the main
// process does: opening a logfile starts it afresh, and its decision caches
// stay warm.
void read_whole_logfile(WorkerState& state, Settings& s, LoopReader& reader, LogfileEntry& entry) {
  state.entry = &entry;
  start_piece(state);
  state.formats_read = false;
  const FormatList* formats = entry.formats;
  state.tag = reading_tag(false, false, entry);
  std::FILE* stream = open_logfile(reader.input, entry);
  if (stream == nullptr) {
    state.tag = reading_tag(false, false, entry);
    hand_over(state);
    return;
  }
  note_chunks_read(1, true, entry.name);
  bool format_known = read_logfile_lines(s, reader, stream, entry);
  say_read_error(take_read_error(reader.input.buffer, stream), entry, "logfile");
  bool gave_data = stream_gave_data(reader.input.buffer, stream);
  state.formats_read = entry.formats != formats;
  state.tag = reading_tag(true, format_known, entry);
  hand_over(state);
  start_piece(state);
  state.formats_read = false;
  bool closed = close_stream(stream, gave_data, entry, "logfile");
  state.tag = {closed ? '1' : '0', 0, 0, 0};
  hand_over(state, false);
}

void work_on_queue(int result_fd, void* context) {
  const WorkerJob& job = *static_cast<const WorkerJob*>(context);
  const std::vector<LogfileEntry*>& logfiles = *job.logfiles;
  WorkerState state;
  become_worker(state, result_fd, *logfiles.front());
  auto reader = std::make_unique<LoopReader>();
  for (int at; (at = job.queue->claim_next(job.owner)) >= 0;)
    read_whole_logfile(state, *job.s, *reader, *logfiles[at]);
}

}  // namespace

struct ReaderPool::Pool {
  std::vector<LogfileEntry*> logfiles;  // those a worker may read, in order
  SharedQueue queue;
  bool queue_open = false;
  std::vector<WorkerJob> jobs;
  std::vector<platform::WorkerProcess> workers;
  std::size_t next = 0;  // the next of `logfiles` whose turn comes
  int closing = -1;      // the worker whose logfile's closing comes next
  ReceivedResult received;
};

namespace {

bool any_worker_running(const std::vector<platform::WorkerProcess>& workers) {
  for (const platform::WorkerProcess& worker : workers) {
    if (!platform::worker_ended(worker)) return true;
  }
  return false;
}

// Who reads the logfile at `at`: a worker takes it as soon as it has handed
// over the one before, so the wait is short; when no worker is left to
// take it, this process does.
int32_t wait_for_owner(ReaderPool::Pool& p, std::size_t at) {
  for (;;) {
    int32_t owner = p.queue.owner(at);
    if (owner != 0) return owner;
    if (!any_worker_running(p.workers) && p.queue.claim(at, SharedQueue::kTakenByMain))
      return SharedQueue::kTakenByMain;
    platform::pause_briefly();
  }
}

}  // namespace

ReaderPool::ReaderPool(Settings& s) : pool_(new Pool) {
  Pool& p = *pool_;
  if (chunk_settings().readers < 2) return;
  for (LogfileEntry* entry = s.logfiles; entry != nullptr; entry = entry->next) {
    if (worker_may_read(*entry)) p.logfiles.push_back(entry);
  }
  // Every reader is a worker: this process only takes their results in
  // turn, which is light work beside theirs, and waiting for the one whose
  // turn it is costs it nothing; reading a logfile itself would hold up
  // the results of all the others behind it.
  const std::size_t count = pool_workers(p.logfiles, chunk_settings().readers);
  if (count < 2 || !p.queue.open(p.logfiles.size())) return;
  p.queue_open = true;
  p.jobs.resize(count);
  p.workers.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    p.jobs[k] = WorkerJob{&s, &p.logfiles, &p.queue, static_cast<int32_t>(k + 1)};
    platform::start_worker(p.workers[k], work_on_queue, &p.jobs[k]);
  }
  // This process counts apart while they live, so that it writes none of
  // the pages they share with it.
  assoc_count_apart(SearchAssoc);
  assoc_count_apart(FailAssoc);
}

ReaderPool::~ReaderPool() {
  for (platform::WorkerProcess& worker : pool_->workers) platform::stop_worker(worker);
  if (pool_->queue_open) pool_->queue.close();
  delete pool_;
}

bool ReaderPool::take(LogfileEntry& entry, TakenLogfile& taken) {
  Pool& p = *pool_;
  if (p.next == p.logfiles.size() || p.logfiles[p.next] != &entry) return false;
  std::size_t at = p.next++;
  if (p.workers.empty()) return false;
  int32_t owner = wait_for_owner(p, at);
  if (owner <= 0) return false;
  platform::WorkerProcess& worker = p.workers[static_cast<std::size_t>(owner - 1)];
  if (worker.pid < 0) return false;
  if (!receive_chunk_result(worker.result_fd, p.received) || !take_chunk_result(p.received, entry)) {
    // A worker that fails leaves its logfiles to this process.
    platform::stop_worker(worker);
    return false;
  }
  const ResultTag& tag = p.received.tag;
  taken.opened = tag[0] == '1';
  taken.format_known = tag[2] == '1';
  entry.compressed_start = static_cast<CompressedStart>(tag[1]);
  entry.is_pipe = tag[3] == '1' ? 1 : 0;
  p.closing = taken.opened ? owner - 1 : -1;
  return true;
}

bool ReaderPool::take_closing(LogfileEntry& entry) {
  Pool& p = *pool_;
  if (p.closing < 0) return true;
  platform::WorkerProcess& worker = p.workers[static_cast<std::size_t>(p.closing)];
  p.closing = -1;
  if (worker.pid >= 0 && receive_chunk_result(worker.result_fd, p.received) &&
      take_chunk_result(p.received, entry))
    return p.received.tag[0] == '1';
  // Its lines were taken; only what its closing would have said is lost.
  platform::stop_worker(worker);
  return true;
}

void ReaderPool::finish() {
  Pool& p = *pool_;
  if (p.workers.empty()) return;
  // Every logfile has been taken, and its closing: nothing a worker still
  // does is wanted.
  for (platform::WorkerProcess& worker : p.workers) platform::stop_worker(worker);
  p.workers.clear();
  assoc_fold_apart(SearchAssoc);
  assoc_fold_apart(FailAssoc);
}
