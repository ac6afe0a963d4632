/*
 * Keeps the run's line count and writes a timed progress line whenever that count reaches
 * next_progress, which then moves on by the frequency. A batch of lines is added in jumps that
 * stop just short of each line that may draw something.
 */
#include "driver/progress.h"

#include <algorithm>
#include <cstdio>

#include "base/diagnostics.h"
#include "driver/terminal_progress.h"
#include "platform/platform.h"
#include "records/run_values.h"

ProgressState g_progress;

namespace {

void write_progress_line() {
  std::tm now = platform::local_time(platform::now_seconds());
  std::fprintf(error_stream(), "%s: [%02d:%02d:%02d] %lu lines read\n", g_diag.program_name, now.tm_hour, now.tm_min,
               now.tm_sec, static_cast<unsigned long>(lines_read()));
}

}  // namespace

void start_progress() { g_progress = ProgressState{0, g_run.progress_freq}; }

void write_due_progress_line() {
  write_progress_line();
  // Wraps at 32 bits as lines_read() does, so the equality test in count_line_read still meets it.
  g_progress.next_progress += g_run.progress_freq;
}

void count_lines_read(uint64_t lines) {
  while (lines > 0) {
    // The lines before the next one that draws something are counted at once.
    uint64_t quiet = lines - 1;
    if (g_run.progress_freq != 0) {
      uint32_t due = g_progress.next_progress - lines_read();
      // With 990 lines counted and 1000 due, due is 10 and quiet at most 9; a due of 0 means a
      // full 2^32 lines to go.
      quiet = std::min<uint64_t>(quiet, (due == 0 ? uint64_t{1} << 32 : due) - 1);
    }
    if (g_terminal_progress_on) {
      uint64_t look = kLinesBetweenLooks - g_progress.lines % kLinesBetweenLooks;
      quiet = std::min(quiet, look - 1);
    }
    g_progress.lines += quiet;
    // The line after the quiet ones goes the ordinary way, so it draws whatever falls due at its
    // count.
    count_line_read();
    lines -= quiet + 1;
  }
}
