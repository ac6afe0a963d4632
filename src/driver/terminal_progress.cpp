#include "driver/terminal_progress.h"

#include <cstdio>

#include "base/diagnostics.h"
#include "platform/decompressor_pipes.h"
#include "platform/platform.h"
#include "records/run_values.h"

bool g_terminal_progress_on = false;

namespace {

constexpr double kRedrawInterval = 0.2;  // seconds
constexpr int64_t kMebibyte = 1024 * 1024;

struct TerminalProgress {
  double started = 0;
  double last_drawn = 0;
  int64_t total_bytes = 0;  // of the logfiles that are regular files
  int64_t done_bytes = 0;   // of the plain logfiles already read
  std::FILE* stream = nullptr;  // the plain logfile being read, or null
  const char* name = nullptr;   // its name
  int64_t size = 0;             // its size when it was opened
};

TerminalProgress g_state;

int64_t read_so_far() {
  if (g_state.stream == nullptr) return 0;
  int64_t at = platform::read_position(g_state.stream);
  return at > 0 ? at : 0;
}

// A decompressor's error text would otherwise land at the end of the
// line, which is then never erased: it is written where it was going, once
// the line has gone.
void pass_on_decompressor_errors(const char* text, std::size_t length) {
  erase_status_line();
  std::fwrite(text, 1, length, stderr);
  std::fflush(stderr);
}

int percent(int64_t part, int64_t whole) {
  if (whole <= 0 || part <= 0) return 0;
  return part >= whole ? 100 : static_cast<int>(part * 100 / whole);
}

}  // namespace

std::string grouped_digits(uint64_t number) {
  std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string progress_text(const char* program_name, const ProgressFigures& figures) {
  std::string text = std::string(program_name) + ": " + grouped_digits(figures.lines) + " lines read";
  if (figures.file != nullptr && figures.file_size > 0)
    text += ", " + std::to_string(percent(figures.file_read, figures.file_size)) + "% of " + figures.file;
  // The whole is worth telling only beside a part of it, and in MiB only
  // from one on.
  if (figures.all_size >= kMebibyte && (figures.file == nullptr || figures.all_size > figures.file_size)) {
    int64_t all_read = figures.all_read < figures.all_size ? figures.all_read : figures.all_size;
    text += ", " + grouped_digits(static_cast<uint64_t>(all_read / kMebibyte)) + " of " +
            grouped_digits(static_cast<uint64_t>(figures.all_size / kMebibyte)) + " MiB";
  }
  double rate = figures.lines_per_second > 0 ? figures.lines_per_second + 0.5 : 0;
  return text + ", " + grouped_digits(static_cast<uint64_t>(rate)) + " lines/s";
}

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
  platform::route_decompressor_errors(pass_on_decompressor_errors);
}

void terminal_progress_file(const LogfileEntry& entry, std::FILE* stream) {
  if (!g_terminal_progress_on) return;
  g_state.stream = nullptr;
  int64_t size = platform::regular_file_size(entry.name);
  if (size <= 0) return;
  // A logfile read through a decompressor, or that stopped being a file,
  // counts no bytes.
  if (entry.is_pipe || platform::read_position(stream) < 0) {
    g_state.total_bytes -= size;
    return;
  }
  g_state.stream = stream;
  g_state.name = entry.name;
  g_state.size = size;
}

void terminal_progress_file_done() {
  if (!g_terminal_progress_on || g_state.stream == nullptr) return;
  g_state.done_bytes += read_so_far();
  g_state.stream = nullptr;
}

void terminal_progress_file_taken(const LogfileEntry& entry) {
  if (!g_terminal_progress_on) return;
  int64_t size = platform::regular_file_size(entry.name);
  if (size > 0) g_state.done_bytes += size;
}

void redraw_terminal_progress(uint64_t lines_read) {
  double now = platform::monotonic_seconds();
  if (now - g_state.last_drawn < kRedrawInterval) return;
  g_state.last_drawn = now;
  double elapsed = now - g_state.started;
  ProgressFigures figures;
  figures.lines = lines_read;
  figures.lines_per_second = elapsed > 0 ? static_cast<double>(lines_read) / elapsed : 0;
  if (g_state.stream != nullptr) {
    figures.file = g_state.name;
    figures.file_size = g_state.size;
    figures.file_read = read_so_far();
  }
  figures.all_size = g_state.total_bytes;
  figures.all_read = g_state.done_bytes + figures.file_read;
  show_status_line(progress_text(g_diag.program_name, figures).c_str());
}

void end_terminal_progress() {
  if (!g_terminal_progress_on) return;
  g_terminal_progress_on = false;
  platform::route_decompressor_errors(nullptr);
  erase_status_line();
}
