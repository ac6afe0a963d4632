// The worker's side of reading a logfile in several processes: its
// messages kept for the main process, its counts starting from nothing for
// each piece it reads, each piece's result handed over through its pipe.
#pragma once

#include "base/diagnostics.h"
#include "records/settings.h"
#include "driver/chunk_results.h"

struct WorkerState {
  int result_fd = -1;
  LogfileEntry* entry = nullptr;
  ResultTag tag{};  // goes with each result
  bool formats_read = false;  // the entry's formats go with it too
  ChunkMessages messages;
  MessageCapture capture{};
};

// In a worker just started, to hand its results for `entry` over through
// `result_fd`: its messages are kept from now on, it writes no progress or
// terminal lines of its own, and it counts apart from the association
// maps' counts it was started with. A fatal error hands the piece's result
// over as it stands and ends the worker.
void become_worker(WorkerState& state, int result_fd, LogfileEntry& entry);
// A piece (a chunk, or a whole logfile) begins: no counts, no lines read,
// no messages, nothing counted for the association maps' keys.
void start_piece(WorkerState& state);
// Hands the piece's result over, its pairs with it unless a fatal error
// ended it; a worker that cannot hand over a piece whole ends, leaving its
// pieces to the main process.
void hand_over(const WorkerState& state, bool pairs = true);
