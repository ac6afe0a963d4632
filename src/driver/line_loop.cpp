#include "driver/line_loop.h"

#include <algorithm>

#include "base/diagnostics.h"
#include "config/run_values.h"
#include "input/logfile_open.h"
#include "platform/platform.h"
#include "process/line_processing.h"

ProgressState g_progress;

const LineSteps kLineSteps = {parse_line, process_line, report_corrupt_line, check_items};

namespace {

// A header line has just defined the logfile's format: the formats that
// header produced replace the logfile's own. False when they leave nothing
// to analyse, which ends the logfile.
bool adopt_header_formats(Settings& s, LogfileEntry& entry, const LineSteps& steps) {
  entry.formats = g_run.current_formats;
  FormatList* kept = steps.check(s, entry);
  if (kept == nullptr) {
    debug_message('F', "Ignoring logfile %s, which contains no items being analysed", entry.name);
    return false;
  }
  entry.formats = kept;
  return true;
}

// Tries the logfile's formats in order from the start of the line, until one
// gives an answer other than "no match". `furthest` is how far the formats
// that failed got; `stop` is set when the rest of the logfile is to be left.
LineResult try_formats(Settings& s, std::FILE* stream, LogfileEntry& entry, const LineSteps& steps, int& furthest,
                       bool& stop) {
  for (const LogFormat* format = entry.formats; format != nullptr; format = format->next) {
    int consumed = 0;
    LineResult result = steps.parse(s, stream, entry, *format, consumed);
    switch (result) {
      case kNoMatch:
        furthest = std::max(furthest, consumed);
        continue;
      case kLineParsed:
        steps.process(s, stream, entry, format->presence);
        break;
      case kFormatReplaced:
        stop = !adopt_header_formats(s, entry, steps);
        break;
      case kCannotDetect:
        warning('F', kStyleNormal, "Can't auto-detect format of logfile %s: ignoring it", entry.name);
        stop = true;
        break;
      case kEndOfInput:
        break;
    }
    return result;
  }
  return kNoMatch;
}

void write_progress_line() {
  std::tm now = platform::local_time(platform::now_seconds());
  std::fprintf(error_stream(), "%s: [%02d:%02d:%02d] %lu lines read\n", g_diag.program_name, now.tm_hour, now.tm_min,
               now.tm_sec, static_cast<unsigned long>(g_progress.lines_read));
}

void count_line_read() {
  ++g_progress.lines_read;
  // PROGRESSFREQ 0 means never, even once the count wraps round to 0.
  if (g_run.progress_freq == 0 || g_progress.lines_read != g_progress.next_progress) return;
  write_progress_line();
  g_progress.next_progress += g_run.progress_freq;
}

}  // namespace

void start_progress() {
  g_progress.next_progress = g_run.progress_freq;
  g_progress.lines_read = 0;
}

bool read_logfile_lines(Settings& s, std::FILE* stream, LogfileEntry& entry, const LineSteps& steps) {
  // Without a format no line could ever be parsed, nor the end of the
  // logfile be seen.
  if (entry.formats == nullptr) return true;
  mark_line_pools();
  bool finished = false;
  bool format_known = true;
  while (!finished) {
    int furthest = -1;
    bool stop = false;
    LineResult result = try_formats(s, stream, entry, steps, furthest, stop);
    if (result == kNoMatch) steps.report_corrupt(s, stream, entry, "", furthest);
    if (result != kEndOfInput) {
      start_next_line();
      count_line_read();
    }
    finished = result == kEndOfInput || stop;
    format_known = result != kCannotDetect;
  }
  return format_known;
}
