// The logfile line reader: one format's items parsed in place over the line
// buffer.
#pragma once

#include <cstdio>

#include "input/line_verdict.h"

// What a parse routine answers.
enum LineResult : int {
  kEndOfInput = -1,
  kNoMatch = 0,
  kLineParsed = 1,
  kFormatReplaced = 2,
  kCannotDetect = 3,
};

// Tries one format on the line at the current read position: kParsed, or
// kCorrupt with the column it reached before it failed, kEndOfInput, or
// the header item's answers (kFormatReplaced with the new formats,
// kCannotDetect).
LineVerdict parse_line(std::FILE* stream, const LogFormat& format);
// The line read (parsed or reported) is done: the next one starts at the cursor.
void start_next_line();
