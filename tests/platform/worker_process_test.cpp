#include "platform/worker_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

void wait_forever(int, void*) {
  for (;;) pause();
}

// The way out of the run ends the workers still running before it goes,
// so that none outlives it, even by a moment (a worker holds the report's
// lock through the descriptor it inherited).
TEST(WorkerProcess, TheWayOutEndsEveryWorkerStillRunning) {
  platform::WorkerProcess first;
  platform::WorkerProcess second;
  ASSERT_TRUE(platform::start_worker(first, wait_forever, nullptr));
  ASSERT_TRUE(platform::start_worker(second, wait_forever, nullptr));
  EXPECT_FALSE(platform::worker_ended(first));
  platform::end_workers();
  // Reaped, not only signalled: the process ids are gone.
  EXPECT_EQ(kill(first.pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(kill(second.pid, 0), -1);
  close(first.result_fd);
  close(second.result_fd);
}

// Workers told to stop end side by side, before any is waited for; each is
// then reaped as it is stopped.
TEST(WorkerProcess, WorkersToldToStopEndBeforeTheyAreWaitedFor) {
  platform::WorkerProcess workers[2];
  for (platform::WorkerProcess& worker : workers) ASSERT_TRUE(platform::start_worker(worker, wait_forever, nullptr));
  for (const platform::WorkerProcess& worker : workers) platform::signal_stop(worker);
  for (const platform::WorkerProcess& worker : workers) {
    while (!platform::worker_ended(worker)) platform::pause_briefly();
  }
  for (platform::WorkerProcess& worker : workers) {
    const int pid = worker.pid;
    platform::stop_worker(worker);
    EXPECT_EQ(worker.pid, -1);
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
  }
}

// Memory shared with the workers is seen by them as it is written, both
// ways.
TEST(WorkerProcess, SharedMemoryIsSeenByTheWorker) {
  auto* words = static_cast<volatile int*>(platform::map_shared(2 * sizeof(int)));
  ASSERT_NE(words, nullptr);
  words[0] = 7;
  platform::WorkerProcess worker;
  ASSERT_TRUE(platform::start_worker(
      worker,
      [](int, void* context) {
        auto* shared = static_cast<volatile int*>(context);
        shared[1] = shared[0] * 6;
      },
      const_cast<int*>(words)));
  EXPECT_TRUE(platform::finish_worker(worker));
  EXPECT_EQ(words[1], 42);
  platform::unmap_shared(const_cast<int*>(words), 2 * sizeof(int));
}

}  // namespace
