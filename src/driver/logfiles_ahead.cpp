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

// What a result says before the chunk's: whether the logfile could be
// opened, and the compressed data it begins with.
constexpr std::size_t kOpeningBytes = 2;

std::string opening(bool opened, const LogfileEntry& entry) {
  return {opened ? '1' : '0', static_cast<char>(entry.compressed_start)};
}

// Opens and reads the logfile as the main process would.
void read_whole_logfile(int result_fd, void* context) {
  const AheadJob& job = *static_cast<const AheadJob*>(context);
  WorkerState state;
  become_worker(state, result_fd, *job.entry);
  start_piece(state);
  auto reader = std::make_unique<LoopReader>();
  state.prefix = opening(false, *job.entry);
  std::FILE* stream = open_logfile(reader->input, *job.entry);
  state.prefix = opening(stream != nullptr, *job.entry);
  if (stream != nullptr) {
    read_logfile_lines(*job.s, *reader, stream, *job.entry);
    std::fclose(stream);
    note_chunks_read(1, true);
  }
  hand_over(state);
}

bool may_read_apart(const LogfileEntry& entry) {
  if (entry.formats == nullptr || names_stdin(entry.name) || read_through_decompressor(entry)) return false;
  int64_t size = platform::regular_file_size(entry.name);
  return size >= 0 && static_cast<uint64_t>(size) <= chunk_settings().threshold;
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
  if (chunk_settings().readers < 2) return;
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
  std::string bytes;
  bool taken = platform::next_result(a.workers[at], bytes) && bytes.size() >= kOpeningBytes &&
               take_chunk_result(bytes.substr(kOpeningBytes), entry);
  opened = taken && bytes[0] == '1';
  if (taken) entry.compressed_start = static_cast<CompressedStart>(bytes[1]);
  if (taken) platform::finish_worker(a.workers[at]);
  else platform::stop_worker(a.workers[at]);
  --a.running;
  return taken;
}
