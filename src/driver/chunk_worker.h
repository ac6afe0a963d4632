// The worker's side of reading a logfile in several processes: its
// messages kept for the main process, its counts starting from nothing for
// each piece it reads, each piece's result handed over through its pipe.
#pragma once

#include <string>

#include "base/diagnostics.h"
#include "records/settings.h"
#include "driver/chunk_results.h"

struct WorkerState {
  int result_fd = -1;
  LogfileEntry* entry = nullptr;
  std::string prefix;  // goes before each result
  ChunkMessages messages;
  MessageCapture capture{};
};

// In a worker just started, to hand its results for `entry` over through
// `result_fd`: its messages are kept from now on, and it writes no progress
// or terminal lines of its own. A fatal error hands the piece's result over
// as it stands and ends the worker.
void become_worker(WorkerState& state, int result_fd, LogfileEntry& entry);
// A piece (a chunk, or a whole logfile) begins: no counts, no lines read,
// no messages, the association maps' keys with no counts.
void start_piece(WorkerState& state);
// Hands the piece's result over.
void hand_over(const WorkerState& state);
