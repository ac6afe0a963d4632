#include "driver/chunk_worker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "base/mem_pool.h"
#include "driver/chunk_results.h"
#include "platform/worker_process.h"
#include "test_support.h"

namespace {

#if !defined(__SANITIZE_ADDRESS__) && !defined(VANTREL_TESTS_EMULATED)
char debug_corrupt[] = "C";

// The address space this process holds now.
rlim_t address_space_in_use() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm != nullptr) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return static_cast<rlim_t>(pages) * 4096;
}

// A worker that has kept more messages than it holds in memory, then runs
// out of memory with little room left.
void run_out_of_memory(int result_fd, void* context) {
  WorkerState state;
  become_worker(state, result_fd, *static_cast<LogfileEntry*>(context));
  start_piece(state);
  for (int i = 0; i < 20000; ++i) debug_message('C', "corrupt line %d", i);
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = address_space_in_use() + (4 << 20);
  setrlimit(RLIMIT_AS, &limit);
  std::vector<std::string> hog;
  for (;;) hog.emplace_back(1 << 16, 'x');
}
#endif

// The worker's fatal error comes after its messages, and ends the run as
// it ends one reader's: exit 1, the message, and no word of an exception.
TEST(ChunkWorker, OneOutOfMemoryEndsTheRunAsOneReaderWould) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator cannot run under an address-space limit";
#elif defined(VANTREL_TESTS_EMULATED)
  GTEST_SKIP() << "an emulator needs more address space than the limit leaves";
#else
  EXPECT_EXIT(
      {
        set_error_stream(nullptr);
        set_owned_string(&g_diag.debug_classes, debug_corrupt);
        catch_memory_exhaustion();
        LogfileEntry entry;
        platform::WorkerProcess worker;
        if (!platform::start_worker(worker, run_out_of_memory, &entry)) std::exit(3);
        ReceivedResult result;
        if (receive_chunk_result(worker.result_fd, result)) take_chunk_result(result, entry);
        std::exit(4);
      },
      ::testing::ExitedWithCode(1),
      "^quorix: Vantrel version 5.0/Linux\nC: corrupt line 0\n(C: corrupt line [0-9]+\n)*C: corrupt line 19999\n"
      "quorix: Fatal error: Ran out of memory: cannot continue: exiting\n"
      "  \\(For help on all errors and warnings, see Quorix's docs/errors.html\\)\n$");
#endif
}

}  // namespace
