// The logfile line reader: one shared buffer, parsed in place by the items
// of a format.
#pragma once

#include <cstddef>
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

// Reads up to `n` bytes of the stream to `at` in the line buffer; the data
// then ends after them. -1 when nothing was read, else 0. With the cursor
// still null (nothing read from this stream yet) it starts afresh.
int buffer_fill(std::FILE* stream, char* at, std::size_t n);
// Moves the current line to the start of the buffer and fills the rest.
void buffer_refill(std::FILE* stream);

// Tries one format on the line at the current read position; `consumed` is
// how many characters it took before it failed.
LineResult parse_line(Settings& s, std::FILE* stream, LogfileEntry& entry, const LogFormat& format, int& consumed);
// The line read (parsed or reported) is done: the next one starts at the cursor.
void start_next_line();

// Moves the cursor to the next CR or LF (or the end of the data).
void skip_to_line_end(std::FILE* stream);
// The end-of-line item: optional blanks, then one or more CR/LF. 1 when the
// cursor stood at a line end, else 0.
int parse_end_of_line(std::FILE* stream, void* target, uint8_t arg);
