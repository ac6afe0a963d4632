// The run's count of logfile lines read and the progress lines that
// PROGRESSFREQ asks for, across every logfile and every reader: a worker's
// lines are counted when the main process takes its result.
#pragma once

#include <cstdint>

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
// One more line read, with the progress line due at its count.
void count_line_read();
// Counts `lines` more lines read, with the progress lines due at their
// counts, as that many lines read one by one would.
void count_lines_read(uint64_t lines);
