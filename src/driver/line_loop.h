// The loop over the lines of one open logfile, and the progress lines that
// count them across the whole run.
#pragma once

#include <cstdint>
#include <cstdio>

#include "config/settings.h"
#include "input/line_reader.h"

struct ProgressState {
  uint32_t lines_read = 0;     // logfile lines of the whole run, never reset
  uint32_t next_progress = 0;  // lines_read at which the next progress line is due
  uint64_t lines_in_run = 0;   // the same count, never wrapping round
};

extern ProgressState g_progress;

// Starts counting for the logfiles of this run (PROGRESSFREQ is set by now).
void start_progress();

// The stages a line goes through; tests replace them to drive the loop.
struct LineSteps {
  LineResult (*parse)(Settings&, std::FILE*, LogfileEntry&, const LogFormat&, int& consumed);
  void (*process)(Settings&, std::FILE*, LogfileEntry&, const PresenceVector&);
  void (*report_corrupt)(Settings&, std::FILE*, LogfileEntry&, const char* reason, int column);
  FormatList* (*check)(Settings&, LogfileEntry&);
};

extern const LineSteps kLineSteps;

// What became of the logfile after one line.
enum class LineLoopState { kMoreLines, kEndOfInput, kLogfileLeft };

// Reads the next line of the logfile: the formats tried in turn, a corrupt
// line reported, the line counted. `result` is the answer of the format
// that decided. The logfile's line pools must be marked first.
LineLoopState read_next_line(Settings& s, std::FILE* stream, LogfileEntry& entry, const LineSteps& steps,
                             LineResult& result);

// Counts `lines` more lines read, with the progress lines due at their
// counts, as that many lines read one by one would.
void count_lines_read(uint64_t lines);

// Reads the logfile to its end, or until its format turns out unusable.
void read_logfile_lines(Settings& s, std::FILE* stream, LogfileEntry& entry, const LineSteps& steps = kLineSteps);
