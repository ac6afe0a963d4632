#include "driver/line_loop.h"

#include <algorithm>

#include "base/diagnostics.h"
#include "driver/terminal_progress.h"
#include "input/format_pruning.h"
#include "input/logfile_open.h"
#include "input/line_buffer.h"
#include "input/line_reader.h"
#include "platform/platform.h"
#include "records/line_fields.h"
#include "records/run_values.h"

ProgressState g_progress;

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
LineVerdict try_formats(Settings& s, std::FILE* stream, LogfileEntry& entry, LineProcessor process) {
  int furthest = -1;
  for (const LogFormat* format = entry.formats; format != nullptr; format = format->next) {
    LineVerdict verdict = parse_line(stream, *format);
    switch (verdict.verdict) {
      case Verdict::kCorrupt:
        furthest = std::max(furthest, verdict.column);
        continue;
      case Verdict::kParsed:
        return process(s, entry, format->presence);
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
void report_corrupt_line(std::FILE* stream, LogfileEntry& entry, const LineVerdict& verdict) {
  g_line.cursor = g_line.line_start;
  skip_to_line_end(stream);
  int length = static_cast<int>(std::min<std::ptrdiff_t>(g_line.cursor - g_line.line_start, kPrintedLineLength));
  debug_message('C', "%.*s", length, g_line.line_start != nullptr ? g_line.line_start : "");
  if (verdict.column < 0) {
    debug_message('C', "  (%s)", verdict.reason);
  } else {
    debug_column_marker('C', verdict.column);
  }
  ++entry.counts[kCorruptLines];
  skip_line_end(stream);
  g_line.line_start = g_line.cursor;
}

void write_progress_line() {
  std::tm now = platform::local_time(platform::now_seconds());
  std::fprintf(error_stream(), "%s: [%02d:%02d:%02d] %lu lines read\n", g_diag.program_name, now.tm_hour, now.tm_min,
               now.tm_sec, static_cast<unsigned long>(g_progress.lines_read));
}

void count_line_read() {
  ++g_progress.lines_read;
  terminal_progress_line_read(++g_progress.lines_in_run);
  // PROGRESSFREQ 0 means never, even once the count wraps round to 0.
  if (g_run.progress_freq == 0 || g_progress.lines_read != g_progress.next_progress) return;
  write_progress_line();
  g_progress.next_progress += g_run.progress_freq;
}

}  // namespace

void start_progress() {
  g_progress.next_progress = g_run.progress_freq;
  g_progress.lines_read = 0;
  g_progress.lines_in_run = 0;
}

LineVerdict read_next_line(Settings& s, std::FILE* stream, LogfileEntry& entry, LineProcessor process) {
  LineVerdict verdict = try_formats(s, stream, entry, process);
  // Said where the reading ends, by whichever process read the lines.
  if (verdict.verdict == Verdict::kEndOfInput) {
    say_read_error(stream, entry, "logfile");
    return verdict;
  }
  if (verdict.verdict == Verdict::kCorrupt) report_corrupt_line(stream, entry, verdict);
  // A line that gave new formats or none may be read again: only a line
  // done with gives its strings back.
  if (verdict.verdict == Verdict::kCounted || verdict.verdict == Verdict::kCorrupt) release_line_strings();
  start_next_line();
  count_line_read();
  return verdict;
}

bool ends_logfile(const LineVerdict& verdict, const LogfileEntry& entry) {
  return verdict.verdict == Verdict::kEndOfInput || verdict.verdict == Verdict::kCannotDetect ||
         entry.formats == nullptr;
}

void count_lines_read(uint64_t lines) {
  while (lines > 0) {
    // The lines before the next one that draws something are counted at once.
    uint64_t quiet = lines - 1;
    if (g_run.progress_freq != 0) {
      uint32_t due = g_progress.next_progress - g_progress.lines_read;
      quiet = std::min<uint64_t>(quiet, (due == 0 ? uint64_t{1} << 32 : due) - 1);
    }
    if (g_terminal_progress_on) {
      uint64_t look = kLinesBetweenLooks - g_progress.lines_in_run % kLinesBetweenLooks;
      quiet = std::min(quiet, look - 1);
    }
    g_progress.lines_read += static_cast<uint32_t>(quiet);
    g_progress.lines_in_run += quiet;
    count_line_read();
    lines -= quiet + 1;
  }
}

bool read_logfile_lines(Settings& s, std::FILE* stream, LogfileEntry& entry) {
  // Without a format no line could ever be parsed, nor the end of the
  // logfile be seen.
  if (entry.formats == nullptr) return true;
  mark_line_pools();
  LineVerdict verdict;
  do {
    verdict = read_next_line(s, stream, entry);
  } while (!ends_logfile(verdict, entry));
  return verdict.verdict != Verdict::kCannotDetect;
}
