#include "driver/chunk_worker.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "records/run_values.h"
#include "driver/progress.h"
#include "driver/terminal_progress.h"
#include "platform/decompressor_pipes.h"
#include "platform/worker_process.h"
#include "process/assoc_maps.h"

namespace {

void keep_message(void* context, MessageKind kind, char letter, int number, const char* text) {
  auto& state = *static_cast<WorkerState*>(context);
  state.messages.keep(kind, letter, number, text, g_progress.lines);
  if (kind != MessageKind::kFatal) return;
  // The main process gives the fatal error when it reaches this piece.
  hand_over(state, false);
  std::_Exit(0);
}

// The worker whose decompressors' error text is kept (one a process).
WorkerState* g_keeping = nullptr;

// A decompressor's error text is kept in pieces no longer than a message.
void keep_decompressor_text(const char* text, std::size_t length) {
  constexpr std::size_t kPiece = 4000;
  while (length > 0) {
    std::size_t n = std::min(length, kPiece);
    g_keeping->messages.keep(MessageKind::kPassedOn, 'F', 0, std::string_view(text, n), g_progress.lines);
    text += n;
    length -= n;
  }
}

}  // namespace

void become_worker(WorkerState& state, int result_fd, LogfileEntry& entry) {
  state.result_fd = result_fd;
  state.entry = &entry;
  state.capture = MessageCapture{keep_message, &state};
  capture_messages(&state.capture);
  // What a decompressor started here writes to its error stream is given
  // in its turn, among the messages, not while an earlier logfile is read.
  g_keeping = &state;
  platform::route_decompressor_errors(keep_decompressor_text);
  assoc_count_apart(SearchAssoc);
  assoc_count_apart(FailAssoc);
  g_run.progress_freq = 0;
  g_terminal_progress_on = false;
}

void start_piece(WorkerState& state) {
  state.messages.start_over();
  g_progress = ProgressState{};
  LogfileEntry& entry = *state.entry;
  std::fill(std::begin(entry.counts), std::end(entry.counts), 0u);
  entry.earliest = kNoUpperBound;
  entry.latest = 0;
  assoc_forget_counts(SearchAssoc);
  assoc_forget_counts(FailAssoc);
}

void hand_over(const WorkerState& state, bool pairs) {
  if (!send_chunk_result(state.result_fd, state.tag, *state.entry, g_progress.lines, state.messages, pairs,
                         state.formats_read))
    std::_Exit(1);
}
