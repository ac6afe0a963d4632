// The logfile line reader: one shared buffer, parsed in place by the items
// of a format.
#pragma once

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
