#include "driver/line_loop.h"

#include <algorithm>

#include "base/diagnostics.h"
#include "driver/progress.h"
#include "input/format_pruning.h"
#include "input/logfile_open.h"
#include "input/line_reader.h"

namespace {

constexpr int kPrintedLineLength = 500;

// A header line has just defined the logfile's format: the formats that
// header produced replace the logfile's own. When they leave nothing to
// analyse the entry's formats become null, which ends the logfile.
void adopt_header_formats(Settings& s, LogfileEntry& entry, FormatList* formats) {
  entry.formats = formats;
  FormatList* kept = prune_formats(s, entry);
  if (kept == nullptr) debug_message('F', "Ignoring logfile %s, which contains no items being analysed", entry.name);
  entry.formats = kept;
}

// Tries the logfile's formats in order from the start of the line, until
// one gives an answer other than "no match"; when none does, the line is
// corrupt at the column the furthest of them reached.
LineVerdict try_formats(Settings& s, LoopReader& r, std::FILE* stream, LogfileEntry& entry, LineProcessor process) {
  int furthest = -1;
  for (const LogFormat* format = entry.formats; format != nullptr; format = format->next) {
    // The first format's plan has been tried already.
    LineVerdict verdict = format == entry.formats ? parse_line_after_plan(r.input, stream, *format)
                                                  : parse_line(r.input, stream, *format);
    switch (verdict.verdict) {
      case Verdict::kCorrupt:
        furthest = std::max(furthest, verdict.column);
        continue;
      case Verdict::kParsed:
        return process(s, r.decisions, r.input.fields, entry, format->presence);
      case Verdict::kFormatReplaced:
        adopt_header_formats(s, entry, verdict.formats);
        return verdict;
      case Verdict::kCannotDetect:
        warning('F', kStyleNormal, "Can't auto-detect format of logfile %s: ignoring it", entry.name);
        return verdict;
      default:
        return verdict;
    }
  }
  return LineVerdict::no_match(furthest);
}

// Counts the line as corrupt, shows it (under DEBUG C) with its reason or
// a mark under the column where the best format failed, and moves past it.
void report_corrupt_line(LineBuffer& b, std::FILE* stream, LogfileEntry& entry, const LineVerdict& verdict) {
  b.cursor = b.line_start;
  skip_to_line_end(b, stream);
  int length = static_cast<int>(std::min<std::ptrdiff_t>(b.cursor - b.line_start, kPrintedLineLength));
  debug_message('C', "%.*s", length, b.line_start != nullptr ? b.line_start : "");
  if (verdict.column < 0) {
    debug_message('C', "  (%s)", verdict.reason);
  } else {
    debug_column_marker('C', verdict.column);
  }
  ++entry.counts[kCorruptLines];
  skip_line_end(b, stream);
  b.line_start = b.cursor;
}

// One line, as read_next_line reads it; the loop over a logfile's lines
// takes it in line, with no call of its own for every line.
[[gnu::always_inline]] inline LineVerdict next_line(Settings& s, LoopReader& reader, std::FILE* stream,
                                                    LogfileEntry& entry, LineProcessor process) {
  // Most lines are read by the first format's plan, and processed at once.
  const LogFormat* first = entry.formats;
  LineVerdict verdict = first != nullptr && plan_reads_line(reader.input, stream, *first)
                            ? process(s, reader.decisions, reader.input.fields, entry, first->presence)
                            : try_formats(s, reader, stream, entry, process);
  // Said where the reading ends, by whichever process read the lines.
  if (verdict.verdict == Verdict::kEndOfInput) {
    say_read_error(take_read_error(reader.input.buffer, stream), entry, "logfile");
    return verdict;
  }
  if (verdict.verdict == Verdict::kCorrupt) {
    // Processing may have found corrupt a line whose fields end where they stand.
    restore_line_text(reader.input.fields);
    report_corrupt_line(reader.input.buffer, stream, entry, verdict);
  }
  // A line that gave new formats or none may be read again: only a line
  // done with gives its strings back.
  if (verdict.verdict == Verdict::kCounted || verdict.verdict == Verdict::kCorrupt)
    release_line_strings(reader.input.fields);
  start_next_line(reader.input);
  count_line_read();
  return verdict;
}

}  // namespace

LineVerdict read_next_line(Settings& s, LoopReader& reader, std::FILE* stream, LogfileEntry& entry,
                           LineProcessor process) {
  return next_line(s, reader, stream, entry, process);
}

LinesEnd read_lines(Settings& s, LoopReader& reader, std::FILE* stream, LogfileEntry& entry, bool settle_formats,
                    LineProcessor process) {
  for (;;) {
    LineVerdict verdict = next_line(s, reader, stream, entry, process);
    if (verdict.verdict == Verdict::kEndOfInput) return LinesEnd::kEndOfInput;
    if (verdict.verdict == Verdict::kCannotDetect) return LinesEnd::kCannotDetect;
    if (entry.formats == nullptr) return LinesEnd::kNothingToAnalyse;
    if (settle_formats && verdict.verdict != Verdict::kFormatReplaced) return LinesEnd::kMoreLines;
  }
}

bool read_logfile_lines(Settings& s, LoopReader& reader, std::FILE* stream, LogfileEntry& entry) {
  // Without a format no line could ever be parsed, nor the end of the
  // logfile be seen.
  if (entry.formats == nullptr) return true;
  mark_line_pools(reader.input.fields);
  return read_lines(s, reader, stream, entry) != LinesEnd::kCannotDetect;
}
