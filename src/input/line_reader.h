// The logfile line reader: one format's items parsed in place over the line
// buffer.
#pragma once

#include <cstdio>

#include "records/line_verdict.h"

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
// The format's plan reads the plain line; the item chain every other.
LineVerdict parse_line(std::FILE* stream, const LogFormat& format);
// The same through the item chain alone: the exact reference that the plan
// follows.
LineVerdict parse_line_by_items(std::FILE* stream, const LogFormat& format);
// The line read (parsed or reported) is done: the next one starts at the cursor.
void start_next_line();
