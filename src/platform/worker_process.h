// Worker processes: a copy of this process that does one piece of work and
// hands its results back through a pipe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The CPUs this process may run on (its affinity mask), at least 1.
int cpus_available();
// The bytes of memory this process holds (its resident set), whose page
// tables a fork copies; 0 when unknown.
uint64_t resident_bytes();

struct WorkerProcess {
  int pid = -1;
  int result_fd = -1;  // the reading end of the worker's pipe
};

// Starts a worker that runs `work(result_fd, context)` and then ends
// without running any exit handler or flushing any stream of this process
// (they are flushed before it starts). The worker ignores the signals this
// process handles, and is killed when this process ends. False when no worker could be started.
bool start_worker(WorkerProcess& worker, void (*work)(int result_fd, void* context), void* context);

// In the worker: hands over `n` bytes of its results.
bool send_bytes(int result_fd, const void* data, std::size_t n);
// Reads exactly `n` bytes of a worker's results; false when the worker
// ended or failed before giving them.
bool read_result_bytes(int result_fd, void* to, std::size_t n);

// An unnamed temporary file (in TMPDIR, else /tmp), read and written by
// position, for what goes beyond a small buffer while a result is kept or
// taken; -1 when none can be made.
int open_unnamed_file();
// Writes or reads exactly `n` bytes at `offset` of such a file.
bool write_file_at(int fd, const char* data, std::size_t n, uint64_t offset);
bool read_file_at(int fd, char* to, std::size_t n, uint64_t offset);
// Waits for the worker to end; false unless it ended normally with status 0.
bool finish_worker(WorkerProcess& worker);

// Memory of `bytes` bytes (zeroed) that the workers started after it share
// with this process, for what they must agree on as they run; null when
// none can be had. Given back with unmap_shared.
void* map_shared(std::size_t bytes);
void unmap_shared(void* memory, std::size_t bytes);

// Whether the worker has ended (or never started), without waiting for it
// or taking its status.
bool worker_ended(const WorkerProcess& worker);
// Gives the processor up for a moment, while another process is waited for.
void pause_briefly();

// Ends every worker of this process still running and waits for each, so
// that none outlives the run by a moment (holding the report's lock, say).
// Async-signal-safe: the way out calls it from a signal handler too.
void end_workers();

// Ends a worker whose result is no longer wanted.
void stop_worker(WorkerProcess& worker);
// Tells a worker to end without waiting for it: workers told first end side
// by side, each freeing its own memory, before stop_worker waits for each.
void signal_stop(const WorkerProcess& worker);

}  // namespace platform
