// The logfile line reader: one shared buffer, parsed in place by the items
// of a format.
#pragma once

#include <cstdint>
#include <cstdio>

#include "config/settings.h"

enum LineResult : int {
  kEndOfInput = -1,
  kNoMatch = 0,
  kLineParsed = 1,
  kFormatReplaced = 2,
  kCannotDetect = 3,
};

// Tries one format on the line at the current read position; `consumed` is
// how many characters it took before it failed.
LineResult parse_line(Settings& s, std::FILE* stream, LogfileEntry& entry, const LogFormat& format, int& consumed);

// Moves the cursor to the next CR or LF (or the end of the data).
void skip_to_line_end(std::FILE* stream);
// The end-of-line item: optional blanks, then one or more CR/LF. 1 when the
// cursor stood at a line end, else 0.
int parse_end_of_line(std::FILE* stream, void* target, uint8_t arg);
