/*
 * Keeps a status line current from the sizes and read positions of the logfiles.
 * start_terminal_progress adds up the sizes of the regular files, then terminal_progress_file and
 * terminal_progress_file_done bracket the reading of one logfile. They share g_state: finished
 * files are summed in done_bytes, and the position of the open one is added at the moment of
 * drawing. redraw_terminal_progress does not test the on flag itself, so its caller has to.
 */
#include "driver/terminal_progress.h"

#include <cstdio>

#include "base/diagnostics.h"
#include "platform/platform.h"
#include "records/run_values.h"

bool g_terminal_progress_on = false;

namespace {

constexpr double kRedrawInterval = 0.2;  // seconds
constexpr double kMebibyte = 1024.0 * 1024.0;

struct TerminalProgress {
  double started = 0;
  double last_drawn = 0;
  int64_t total_bytes = 0;  // of the logfiles that are regular files
  int64_t done_bytes = 0;   // of the plain logfiles already read
  std::FILE* stream = nullptr;  // the plain logfile being read, or null
};

TerminalProgress g_state;

int64_t bytes_read_so_far() {
  int64_t now = g_state.done_bytes;
  if (g_state.stream != nullptr) {
    int64_t at = platform::read_position(g_state.stream);
    if (at > 0) now += at;
  }
  // A logfile that grows while it is read can take the position past the size noted at start-up;
  // the cap keeps the share within the total.
  return now < g_state.total_bytes ? now : g_state.total_bytes;
}

}  // namespace

void start_terminal_progress(const Settings& s) {
  g_terminal_progress_on = g_run.progress_freq == 0 && platform::is_terminal(error_stream());
  if (!g_terminal_progress_on) return;
  g_state = TerminalProgress{};
  g_state.started = platform::monotonic_seconds();
  g_state.last_drawn = g_state.started - kRedrawInterval;  // the first look draws
  for (const LogfileEntry* entry = s.logfiles; entry != nullptr; entry = entry->next) {
    int64_t size = platform::regular_file_size(entry->name);
    if (size > 0) g_state.total_bytes += size;
  }
}

void terminal_progress_file(const LogfileEntry& entry, std::FILE* stream) {
  if (!g_terminal_progress_on) return;
  g_state.stream = nullptr;
  int64_t size = platform::regular_file_size(entry.name);
  if (size <= 0) return;
  // A logfile read through a decompressor, or that stopped being a file,
  // counts no bytes.
  if (entry.is_pipe || platform::read_position(stream) < 0) {
    // The size went into the total at start-up, so it comes out again; left in, the share could
    // not reach the total.
    g_state.total_bytes -= size;
    return;
  }
  g_state.stream = stream;
}

void terminal_progress_file_done() {
  if (!g_terminal_progress_on || g_state.stream == nullptr) return;
  // The position is asked of the stream itself, so this has to run before the stream is closed.
  int64_t at = platform::read_position(g_state.stream);
  if (at > 0) g_state.done_bytes += at;
  g_state.stream = nullptr;
}

void redraw_terminal_progress(uint64_t lines_read) {
  double now = platform::monotonic_seconds();
  if (now - g_state.last_drawn < kRedrawInterval) return;
  g_state.last_drawn = now;
  double elapsed = now - g_state.started;
  double rate = elapsed > 0 ? static_cast<double>(lines_read) / elapsed : 0;
  char text[160];
  int length = std::snprintf(text, sizeof text, "%s: %llu lines read", g_diag.program_name,
                             static_cast<unsigned long long>(lines_read));
  // snprintf returns the length the whole text would have had, so 160 or more means the text was
  // cut and text + length would lie outside the array.
  if (g_state.total_bytes > 0 && length > 0 && static_cast<std::size_t>(length) < sizeof text) {
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), ", %.0f of %.0f MiB",
                            static_cast<double>(bytes_read_so_far()) / kMebibyte,
                            static_cast<double>(g_state.total_bytes) / kMebibyte);
  }
  if (length > 0 && static_cast<std::size_t>(length) < sizeof text)
    std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), ", %.0f lines/s", rate);
  show_status_line(text);
}

void end_terminal_progress() {
  if (!g_terminal_progress_on) return;
  g_terminal_progress_on = false;
  erase_status_line();
}
