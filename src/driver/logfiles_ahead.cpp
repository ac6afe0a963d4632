#include "driver/logfiles_ahead.h"

#include <algorithm>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/plain_file.h"
#include "driver/chunk_results.h"
#include "driver/chunk_worker.h"
#include "driver/chunked_read.h"
#include "driver/line_loop.h"
#include "input/line_chunks.h"
#include "input/logfile_open.h"
#include "platform/platform.h"
#include "platform/worker_process.h"

namespace {

struct AheadJob {
  Settings* s;
  LogfileEntry* entry;
};

// What a result's tag says: whether the logfile could be opened, and the
// compressed data it begins with.
ResultTag opening(bool opened, const LogfileEntry& entry) {
  return {opened ? '1' : '0', static_cast<char>(entry.compressed_start)};
}

// Opens and reads the logfile as the main process would.
void read_whole_logfile(int result_fd, void* context) {
  const AheadJob& job = *static_cast<const AheadJob*>(context);
  WorkerState state;
  become_worker(state, result_fd, *job.entry);
  start_piece(state);
  auto reader = std::make_unique<LoopReader>();
  state.tag = opening(false, *job.entry);
  std::FILE* stream = open_logfile(reader->input, *job.entry);
  state.tag = opening(stream != nullptr, *job.entry);
  if (stream != nullptr) {
    read_logfile_lines(*job.s, *reader, stream, *job.entry);
    std::fclose(stream);
    note_chunks_read(1, true);
  }
  hand_over(state);
}

// A worker started for one logfile costs the main process what reading
// several thousand lines does (the fork, then a fault on every page it
// writes again, then the taking of the result): a smaller logfile is read
// sooner by the main process itself (bench/many_logfiles.sh).
constexpr int64_t kSmallestAhead = 2 << 20;
// With fewer workers the main process waits for them more than it reads
// (on 2 to 4 CPUs reading ahead was slower than one reader throughout).
constexpr int kFewestReadersAhead = 5;
// A chunk size set for tests and tuning reads ahead every logfile below
// it, with any number of readers.
bool tuned() { return chunk_settings().chunk_bytes != 0; }

bool may_read_apart(const LogfileEntry& entry) {
  if (entry.formats == nullptr || names_stdin(entry.name) || read_through_decompressor(entry)) return false;
  int64_t size = platform::regular_file_size(entry.name);
  int64_t smallest = tuned() ? 0 : std::max<int64_t>(kSmallestAhead, static_cast<int64_t>(smallest_share()));
  return size >= smallest && static_cast<uint64_t>(size) <= chunk_settings().threshold;
}

}  // namespace

struct LogfilesAhead::Ahead {
  std::vector<LogfileEntry*> entries;  // in the configured order
  std::vector<AheadJob> jobs;
  std::vector<platform::WorkerProcess> workers;
  std::size_t next = 0;  // the first entry whose worker has not been started
  int running = 0;
};

LogfilesAhead::LogfilesAhead(Settings& s) : s_(s), ahead_(new Ahead) {
  if (chunk_settings().readers < (tuned() ? 2 : kFewestReadersAhead)) return;
  for (LogfileEntry* entry = s.logfiles; entry != nullptr; entry = entry->next) {
    if (!formats_allow_cuts(entry->formats)) return;
    ahead_->entries.push_back(entry);
  }
  allowed_ = ahead_->entries.size() > 1;
  ahead_->jobs.resize(ahead_->entries.size());
  ahead_->workers.resize(ahead_->entries.size());
}

namespace {

// Where the entry stands among the logfiles, or their count when it is none of them.
std::size_t place_of(const std::vector<LogfileEntry*>& entries, const LogfileEntry& entry) {
  std::size_t at = 0;
  while (at < entries.size() && entries[at] != &entry) ++at;
  return at;
}

}  // namespace

LogfilesAhead::~LogfilesAhead() {
  for (platform::WorkerProcess& worker : ahead_->workers) platform::stop_worker(worker);
  delete ahead_;
}

void LogfilesAhead::start_after(const LogfileEntry& entry) {
  if (!allowed_) return;
  Ahead& a = *ahead_;
  // An entry that was passed over (not to be read apart) may come again:
  // the next one to start never moves back.
  a.next = std::max(a.next, std::min(place_of(a.entries, entry) + 1, a.entries.size()));
  for (; a.next < a.entries.size() && a.running < chunk_settings().readers - 1; ++a.next) {
    LogfileEntry& later = *a.entries[a.next];
    if (!may_read_apart(later)) continue;
    a.jobs[a.next] = AheadJob{&s_, &later};
    if (platform::start_worker(a.workers[a.next], read_whole_logfile, &a.jobs[a.next])) ++a.running;
  }
}

bool LogfilesAhead::take(LogfileEntry& entry, bool& opened) {
  if (!allowed_) return false;
  Ahead& a = *ahead_;
  std::size_t at = place_of(a.entries, entry);
  if (at == a.entries.size() || a.workers[at].pid < 0) return false;
  ReceivedResult result;
  bool taken = receive_chunk_result(a.workers[at].result_fd, result) && take_chunk_result(result, entry);
  opened = taken && result.tag[0] == '1';
  if (taken) entry.compressed_start = static_cast<CompressedStart>(result.tag[1]);
  if (taken) platform::finish_worker(a.workers[at]);
  else platform::stop_worker(a.workers[at]);
  --a.running;
  return taken;
}
