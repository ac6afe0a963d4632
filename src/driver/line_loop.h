// The loop over the lines of one open logfile: the formats tried on each
// line, the corrupt lines reported and passed over, and the progress lines
// that count them across the whole run.
#pragma once

#include <cstdint>
#include <cstdio>

#include "process/line_processing.h"
#include "records/line_verdict.h"
#include "records/settings.h"

struct ProgressState {
  uint32_t lines_read = 0;     // logfile lines of the whole run, never reset
  uint32_t next_progress = 0;  // lines_read at which the next progress line is due
  uint64_t lines_in_run = 0;   // the same count, never wrapping round
};

extern ProgressState g_progress;

// Starts counting for the logfiles of this run (PROGRESSFREQ is set by now).
void start_progress();

// What becomes of a line that a format has read; the tests put a recorder here.
using LineProcessor = LineVerdict (*)(Settings&, LogfileEntry&, const PresenceVector&);

// Reads the next line of the open logfile: tries its formats in order from
// the start of the line, processes the line the first one reads, reports a
// line that none reads or that processing finds corrupt, and moves on to
// the next line. A header line's formats replace the logfile's own. The
// logfile's line pools must have been marked (mark_line_pools).
LineVerdict read_next_line(Settings& s, std::FILE* stream, LogfileEntry& entry,
                           LineProcessor process = process_line);
// Whether the rest of the logfile is to be left after this verdict: its
// end, a format that cannot be told, or formats with nothing to analyse.
bool ends_logfile(const LineVerdict& verdict, const LogfileEntry& entry);

// Counts `lines` more lines read, with the progress lines due at their
// counts, as that many lines read one by one would.
void count_lines_read(uint64_t lines);

// Reads the logfile to its end, or until its format turns out unusable.
// False when its format could not be detected: nothing of it was read.
bool read_logfile_lines(Settings& s, std::FILE* stream, LogfileEntry& entry);
