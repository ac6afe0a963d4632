// Worker processes: a copy of this process that does one piece of work and
// hands its results back through a pipe.
#pragma once

#include <string>

namespace platform {

// The CPUs this process may run on (its affinity mask), at least 1.
int cpus_available();

struct WorkerProcess {
  int pid = -1;
  int result_fd = -1;  // the reading end of the worker's pipe
};

// Starts a worker that runs `work(result_fd, context)` and then ends
// without running any exit handler or flushing any stream of this process
// (they are flushed before it starts). The worker ignores the signals this
// process handles, and is killed when this process ends. False when no worker could be started.
bool start_worker(WorkerProcess& worker, void (*work)(int result_fd, void* context), void* context);

// In the worker: hands over one result, its length first.
bool send_result(int result_fd, const std::string& result);
// Reads the worker's next result; false when the worker ended or failed
// before giving it whole.
bool next_result(WorkerProcess& worker, std::string& result);
// Waits for the worker to end; false unless it ended normally with status 0.
bool finish_worker(WorkerProcess& worker);

// Ends a worker whose result is no longer wanted.
void stop_worker(WorkerProcess& worker);

}  // namespace platform
