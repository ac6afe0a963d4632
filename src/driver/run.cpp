#include "driver/run.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "config/command_line.h"
#include "config/finalise.h"
#include "config/run_values.h"
#include "config/settings.h"
#include "config/settings_defaults.h"
#include "config/settings_report.h"
#include "driver/diagnostics.h"
#include "driver/line_loop.h"
#include "input/cache_reader.h"
#include "input/logfile_open.h"
#include "links/report_rewriter.h"
#include "platform/platform.h"

namespace {

// The file to remove when a signal ends the run. The handler reads the path
// only while `cleanup_armed` is set, so it never sees one half copied.
char cleanup_path[PATH_MAX];
volatile std::sig_atomic_t cleanup_armed = 0;

struct SignalWord {
  int number;
  const char* word;
};

constexpr SignalWord kSignalWords[] = {
    {SIGINT, "interrupt"},
    {SIGTERM, "termination"},
};

const char* signal_word(int signal_number) {
  for (const SignalWord& row : kSignalWords) {
    if (row.number == signal_number) return row.word;
  }
  return kSignalWords[0].word;
}

// Collects a line in a fixed buffer and writes it with as few write calls
// as it can; the signal handler's only means of output.
class RawLine {
 public:
  explicit RawLine(int fd) : fd_(fd) {}
  RawLine& operator<<(const char* text) {
    for (; *text != '\0'; ++text) {
      if (length_ == sizeof text_) flush();
      text_[length_++] = *text;
    }
    return *this;
  }
  void flush() {
    platform::write_all(fd_, text_, length_);
    length_ = 0;
  }

 private:
  int fd_;
  std::size_t length_ = 0;
  char text_[256];
};

void read_cache_files(Settings& s) {
  for (LogfileEntry* entry = s.cachefiles; entry != nullptr; entry = entry->next) {
    std::FILE* stream = open_entry(*entry, "cache file");
    if (stream == nullptr) continue;
    cache_read(s, stream, *entry);
    close_entry(s, stream, *entry, false, "cache file");
  }
}

void read_logfiles(Settings& s) {
  for (LogfileEntry* entry = s.logfiles; entry != nullptr; entry = entry->next) {
    std::FILE* stream = open_logfile(*entry);
    if (stream == nullptr) continue;
    read_logfile_lines(s, stream, *entry);
    close_entry(s, stream, *entry, true, "logfile");
  }
}

}  // namespace

void init_sequence(Settings& s, int argc, char** argv) {
  if (!platform::socket_start()) fatal_error("unable to initialise winsock.dll");
  platform::lower_priority();
  global_init(argc > 0 && argv[0] != nullptr ? argv[0] : "");
  make_defaults(s);
  read_command_line(s, argc, argv);
  // The rewriter narrows the reports before finalisation, so finalisation
  // only ever sees the reports it keeps.
  reports_off(s);
  check_preconditions(s);
  check_settings(s);
  prepare_run(s);
  collect_pass(s);
}

void run_main_sequence(Settings& s) {
  if (g_run.settings_requested) {
    settings_report(s);
    exit_cleanup(0);
  }
  start_progress();
  read_cache_files(s);
  read_logfiles(s);
  rewrite_pass(s);
  exit_cleanup(0);
}

void exit_cleanup(int code) {
  // A fatal error in the middle of a rewrite must not leave its temporary
  // file behind either.
  if (cleanup_armed) unlink(cleanup_path);
  platform::socket_stop();
  if (!error_stream_is_stderr()) {
    std::FILE* file = error_stream();
    set_error_stream(nullptr);
    std::fclose(file);
  }
  std::fflush(stdout);
  std::exit(code);
}

void signal_exit(int signal_number) {
  const char* word = signal_word(signal_number);
  int fd = g_error_fd;
  RawLine report(fd);
  report << g_diag.program_name << ": Received " << word << " signal: exiting\n";
  report.flush();
  if (fd != STDERR_FILENO) {
    RawLine repeat(STDERR_FILENO);
    repeat << "Received " << word << " signal: exiting\n";
    repeat.flush();
  }
  platform::socket_stop();
  if (cleanup_armed) unlink(cleanup_path);
  // The error stream is unbuffered, so ending here loses none of it; the
  // process's descriptors close with it.
  _exit(2);
}

void set_signal_cleanup_file(const char* path) {
  cleanup_armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path == nullptr) return;
  std::size_t length = std::strlen(path);
  // A shortened name could remove some other file; such a file stays.
  if (length >= sizeof cleanup_path) return;
  std::memcpy(cleanup_path, path, length + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  cleanup_armed = 1;
}
