// The run's count of logfile lines read and the progress lines that
// PROGRESSFREQ asks for, across every logfile and every reader: a worker's
// lines are counted when the main process takes its result.
#pragma once

#include <cstdint>

#include "driver/terminal_progress.h"
#include "records/run_values.h"

struct ProgressState {
  uint64_t lines = 0;          // logfile lines of the whole run, never reset
  uint32_t next_progress = 0;  // the (32-bit) count at which the next progress line is due
};

// The run's progress; the main process's alone (a worker counts its own
// piece's lines from nothing, for its result).
extern ProgressState g_progress;

// The count as the progress lines give it: 32 bits, wrapping round.
inline uint32_t lines_read() { return static_cast<uint32_t>(g_progress.lines); }

// Starts counting for the logfiles of this run (PROGRESSFREQ is set by now).
void start_progress();
// The progress line due at the count just reached.
void write_due_progress_line();
// One more line read, with the progress line due at its count.
inline void count_line_read() {
  terminal_progress_line_read(++g_progress.lines);
  // PROGRESSFREQ 0 means never, even once the count wraps round to 0.
  if (g_run.progress_freq != 0 && lines_read() == g_progress.next_progress) write_due_progress_line();
}
// Counts `lines` more lines read, with the progress lines due at their
// counts, as that many lines read one by one would.
void count_lines_read(uint64_t lines);
