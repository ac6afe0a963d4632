#include "driver/run.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/diagnostics.h"
#include "base/exit_path.h"
#include "base/mem_pool.h"
#include "config/command_line.h"
#include "config/finalise.h"
#include "config/settings_defaults.h"
#include "config/settings_report.h"
#include "driver/chunk_settings.h"
#include "driver/chunked_read.h"
#include "driver/line_loop.h"
#include "driver/progress.h"
#include "driver/reader_pool.h"
#include "driver/terminal_progress.h"
#include "input/cache_reader.h"
#include "input/logfile_open.h"
#include "links/link_tally.h"
#include "links/rewrite_stage.h"
#include "platform/platform.h"
#include "records/run_values.h"
#include "records/settings.h"

namespace {

// What the exit path needs of the diagnostics: the error stream's
// descriptor and the program name for the signal report, and the closing of
// ERRFILE on the way out.
void set_up_exit_path() {
  set_exit_hooks({&g_error_fd, &g_diag.program_name, close_error_stream});
}

// How many of the declared cache files and logfiles there were, and how
// many of them were read.
struct FilesRead {
  int declared = 0;
  int read = 0;
  bool cache_records = false;  // some cache file gave a record
};

// Whether reading the entry added anything to it.
bool holds_records(const LogfileEntry& entry) {
  for (uint32_t count : entry.counts) {
    if (count != 0) return true;
  }
  return entry.latest != 0 || entry.bytes != 0;
}

void read_cache_files(Settings& s, LineBuffer& buffer, FilesRead& files) {
  for (LogfileEntry* entry = s.cachefiles; entry != nullptr; entry = entry->next) {
    ++files.declared;
    std::FILE* stream = open_entry(*entry, "cache file");
    if (stream == nullptr) continue;
    cache_read(s, buffer, stream, *entry);
    files.cache_records = files.cache_records || holds_records(*entry);
    say_read_error(take_read_error(buffer, stream), *entry, "cache file");
    files.read += close_entry(s, stream, stream_gave_data(buffer, stream), *entry, false, "cache file");
  }
}

void read_logfiles(Settings& s, LoopReader& reader, FilesRead& files) {
  ReaderPool pool(s);
  for (LogfileEntry* entry = s.logfiles; entry != nullptr; entry = entry->next) {
    ++files.declared;
    // A logfile whose formats need none of its items is passed over on
    // purpose, not lost.
    if (entry->formats == nullptr) ++files.read;
    TakenLogfile taken;
    if (pool.take(*entry, taken)) {
      terminal_progress_file_taken(*entry);
      if (!taken.opened) continue;
      bool closed = close_entry(s, nullptr, false, *entry, true, "logfile");
      closed = pool.take_closing(*entry) && closed;
      files.read += closed && taken.format_known;
      continue;
    }
    std::FILE* stream = open_logfile(reader.input, *entry);
    if (stream == nullptr) continue;
    terminal_progress_file(*entry, stream);
    bool format_known = read_logfile(s, reader, stream, *entry);
    terminal_progress_file_done();
    // A read error met where the lines stopped for another reason.
    say_read_error(take_read_error(reader.input.buffer, stream), *entry, "logfile");
    bool gave_data = stream_gave_data(reader.input.buffer, stream);
    files.read += close_entry(s, stream, gave_data, *entry, true, "logfile") && format_known;
  }
  pool.finish();
  end_terminal_progress();
}

// Every line of the logfiles, whatever became of it.
uint64_t logfile_lines(const Settings& s) {
  constexpr LineCounter kEveryLine[] = {kUnwantedLines, kNoStatus, kInformational, kSuccessful,
                                        kRedirected,    kFailed,   kCorruptLines};
  uint64_t lines = 0;
  for (const LogfileEntry* entry = s.logfiles; entry != nullptr; entry = entry->next) {
    for (LineCounter counter : kEveryLine) lines += entry->counts[counter];
  }
  return lines;
}

uint64_t corrupt_lines(const Settings& s) {
  uint64_t lines = 0;
  for (const LogfileEntry* entry = s.logfiles; entry != nullptr; entry = entry->next)
    lines += entry->counts[kCorruptLines];
  return lines;
}

// Why nothing could be linked: on standard output for --summary and
// --dry-run, on the error stream only when it is a terminal, so that the
// stream a script reads keeps its text.
void tell_reasons(const std::vector<std::string>& reasons) {
  for (const std::string& reason : reasons) {
    if (reason.empty()) continue;
    if (g_run.summary || g_run.dry_run) std::printf("# %s\n", reason.c_str());
    if (platform::is_terminal(error_stream()))
      std::fprintf(error_stream(), "%s: Note: %s\n", g_diag.program_name, reason.c_str());
  }
}

// Without a single file read the run knows nothing, and a rewrite would
// take every link out of the report; nor does a run whose every line was
// corrupt (a compressed logfile read as text, a report named as a logfile)
// when no cache file gave a record. The notes on compressed logfiles come
// first, as they may say why.
void check_something_was_read(const Settings& s, const FilesRead& files) {
  bool no_file = files.declared > 0 && files.read == 0;
  uint64_t lines = logfile_lines(s);
  bool only_corrupt = !files.cache_records && lines > 0 && corrupt_lines(s) == lines;
  if (!no_file && !only_corrupt) return;
  // The banner that the fatal error would begin with goes before the notes.
  show_banner(error_stream());
  tell_reasons(reasons_compressed_as_text(s));
  if (no_file) fatal_error("None of the logfiles could be read: not rewriting %s", s.rep.outfile);
  fatal_error("None of the lines of the logfiles could be read: not rewriting %s", s.rep.outfile);
}

// With --summary, what was linked, and then why nothing could be.
void tell_outcome(const Settings& s, double started) {
  std::vector<std::string> reasons = {reason_search_impossible(s), reason_no_list(s)};
  for (std::string& reason : reasons_compressed_as_text(s)) reasons.push_back(std::move(reason));
  if (g_run.summary) {
    std::printf("%s\n", summary_line(logfile_lines(s), platform::monotonic_seconds() - started).c_str());
  }
  tell_reasons(reasons);
}

double g_started = 0;
}  // namespace

void init_sequence(Settings& s, int argc, char** argv) {
  g_started = platform::monotonic_seconds();
  set_up_exit_path();
  catch_memory_exhaustion();
  platform::lower_priority();
  platform::ignore_broken_pipe();
  global_init(argc > 0 && argv[0] != nullptr ? argv[0] : "");
  make_defaults(s);
  // The readers' settings come from the environment, not the configuration:
  // read before any configuration file, a warning of theirs comes first.
  chunk_settings();
  read_command_line(s, argc, argv);
  // Every file the run reads or writes is named now, so an ERRFILE named
  // before the files it might overwrite can be checked against them all.
  settle_error_files();
  // The rewriter narrows the reports before finalisation, so finalisation
  // only ever sees the reports it keeps.
  narrow_settings(s);
  check_preconditions(s);
  check_settings(s);
  prepare_run(s);
  collect_pass(s);
}

void run_main_sequence(Settings& s) {
  if (g_run.settings_requested) {
    settings_report(s);
    flush_standard_output();
    exit_cleanup(0);
  }
  start_progress();
  start_terminal_progress(s);
  FilesRead files;
  // The main process's reader, for the whole run: the cache files are read
  // through its buffer, then every logfile that no worker reads.
  auto reader = std::make_unique<LoopReader>();
  read_cache_files(s, reader->input.buffer, files);
  read_logfiles(s, *reader, files);
  check_something_was_read(s, files);
  rewrite_pass(s);
  // What the run tells is out before the new report is in place: a failure
  // to write it ends the run with the old report standing, as every fatal
  // error does.
  tell_outcome(s, g_started);
  flush_standard_output();
  replace_report(s);
  exit_cleanup(0);
}
