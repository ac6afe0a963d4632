// The logfile line reader: one format's items parsed in place over a
// reader's line buffer, into the reader's fields.
#pragma once

#include <cstdio>

#include "input/log_reader.h"
#include "records/line_verdict.h"

// Tries one format on the line at the reader's position: kParsed, or
// kCorrupt with the column it reached before it failed, kEndOfInput, or
// the header item's answers (kFormatReplaced with the new formats,
// kCannotDetect). The format's plan reads the plain line; the item chain
// every other.
LineVerdict parse_line(LogReader& reader, std::FILE* stream, const LogFormat& format);
// The same through the item chain alone: the exact reference that the plan
// follows.
LineVerdict parse_line_by_items(LogReader& reader, std::FILE* stream, const LogFormat& format);
// The line read (parsed or reported) is done: the next one starts at the cursor.
inline void start_next_line(LogReader& reader) { reader.buffer.line_start = reader.buffer.cursor; }
