// The logfile line reader: one format's items parsed in place over a
// reader's line buffer, into the reader's fields.
#pragma once

#include <cstdio>

#include "input/format_plan.h"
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
// A line that starts this near the end of the data is moved to the
// buffer's start, and the rest filled, before the plan reads it: the plan
// reads only a line that ends well inside the data, and the item chain
// would move the line once its reading reached the end of the data.
inline constexpr std::ptrdiff_t kPlanLineRoom = 2048;
// The usual line: a line of a buffer already filled, read by the plan of
// `format`. False, with nothing changed, when the plan does not read it
// (or the buffer has yet to be filled); parse_line_after_plan then reads
// it with the format's item chain.
inline bool plan_reads_line(LogReader& reader, std::FILE* stream, const LogFormat& format) {
  LineBuffer& b = reader.buffer;
  if (format.plan == nullptr || b.cursor == nullptr) return false;
  b.cursor = b.line_start;
  if (b.refill_mark - b.line_start < kPlanLineRoom && !b.source.at_end && !line_fills_buffer(b))
    buffer_refill(b, stream);
  return parse_with_plan(reader, stream, *format.plan);
}
// parse_line for a format whose plan has been tried on the line.
LineVerdict parse_line_after_plan(LogReader& reader, std::FILE* stream, const LogFormat& format);
// The line read (parsed or reported) is done: the next one starts at the cursor.
inline void start_next_line(LogReader& reader) { reader.buffer.line_start = reader.buffer.cursor; }
