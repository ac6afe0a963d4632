// The progress line on a terminal: while logfiles are read and the error
// stream is a terminal (and no PROGRESSFREQ lines are asked for), one line
// that is rewritten in place with the lines read, how much of the plain
// logfile being read and of all of them, and the rate. It is erased before
// any message, any decompressor's error text and when the logfiles are
// done, so the text the stream keeps is the same as without it; an
// ERRFILE, a pipe or a cron job never sees it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "records/settings.h"

// Whether the line is shown in this run; read on every line, so kept plain.
extern bool g_terminal_progress_on;

// Decides whether the line is shown and adds up the sizes of the logfiles.
void start_terminal_progress(const Settings& s);
// A logfile has been opened: the share of bytes follows its stream, unless
// it is read through a pipe.
void terminal_progress_file(const LogfileEntry& entry, std::FILE* stream);
// A logfile has been read to its end.
void terminal_progress_file_done();
// A logfile read ahead by a worker has been taken whole.
void terminal_progress_file_taken(const LogfileEntry& entry);
// Called with the run's line count every so many lines; redraws at most a
// few times a second.
void redraw_terminal_progress(uint64_t lines_read);
// Every logfile is read: the line goes.
void end_terminal_progress();

// The line is looked at every so many lines read.
inline constexpr uint64_t kLinesBetweenLooks = 16384;

inline void terminal_progress_line_read(uint64_t lines_read) {
  if (g_terminal_progress_on && lines_read % kLinesBetweenLooks == 0) redraw_terminal_progress(lines_read);
}

// What the line tells.
struct ProgressFigures {
  uint64_t lines = 0;
  double lines_per_second = 0;
  // The plain logfile being read (null when it is read through a pipe or
  // none is), with its size and how far it has been read.
  const char* file = nullptr;
  int64_t file_size = 0;
  int64_t file_read = 0;
  // The same for every plain logfile of the run.
  int64_t all_size = 0;
  int64_t all_read = 0;
};

// The line's text, e.g. "./vantrel: 1,245,184 lines read, 37% of
// ./access.log, 250,112 lines/s".
std::string progress_text(const char* program_name, const ProgressFigures& figures);
// `number` with its digits in groups of three: "1,245,184".
std::string grouped_digits(uint64_t number);
