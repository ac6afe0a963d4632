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

// Reads the logfile to its end, or until its format turns out unusable.
// False when its format could not be detected: nothing of it was read.
bool read_logfile_lines(Settings& s, std::FILE* stream, LogfileEntry& entry, const LineSteps& steps = kLineSteps);
