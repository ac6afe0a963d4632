#include "input/logfile_open.h"

#include <csignal>
#include <cstring>

#include "base/diagnostics.h"
#include "base/plain_file.h"
#include "input/compressed_start.h"
#include "input/gzip_reader.h"
#include "input/log_reader.h"
#include "input/logfile_statistics.h"
#include "platform/decompressor_pipes.h"
#include "platform/platform.h"
#include "process/wildcard.h"
#include "records/run_values.h"

void say_read_error(int error, const LogfileEntry& entry, const char* kind) {
  if (error == 0) return;
  if (entry.is_pipe) {
    warning('F', kStyleNoHelp, "Problems uncompressing %s %s", kind, entry.name);
    warning('F', kStyleContinuation, "  (its output could not be read: %s)", std::strerror(error));
  } else {
    warning('F', kStyleNormal, "Failed to read all of %s %s: %s", kind, entry.name, std::strerror(error));
  }
}

namespace {

// The first rule whose pattern matches the whole name; a name that is
// itself a pattern is never decompressed.
const PairEntry* uncompress_rule(const char* name) {
  if (std::strpbrk(name, "*?") != nullptr) return nullptr;
  for (const PairEntry* rule = g_run.uncompress; rule != nullptr; rule = rule->next) {
    if (wildmatch(name, rule->first, nullptr)) return rule;
  }
  return nullptr;
}

// The inflater's faults are told in our own words, after the warning a
// failed command gives. False when no data came before the end or the
// fault.
bool close_inflated(std::FILE* stream, bool gave_data, const LogfileEntry& entry, const char* kind) {
  GzipEnd end = stop_inflating(stream);
  std::fclose(stream);
  if (end.reached_end && end.fault != GzipFault::kNone) {
    warning('F', kStyleNoHelp, "Problems uncompressing %s %s", kind, entry.name);
    warning('F', kStyleContinuation, "%s", gzip_fault_reason(end.fault));
  }
  return gave_data || !end.reached_end;
}

struct StopReason {
  int signal;
  const char* text;
};

// Why a decompressor that stopped for good was ended, by the signal that
// stopped it; the first row stands for any other, or for a member of its
// group that stopped alone.
constexpr StopReason kStopReasons[] = {
    {0, "  (the command was stopped, and was ended)"},
    {SIGTTIN, "  (the command stopped to read from the terminal, and was ended)"},
    {SIGTTOU, "  (the command stopped to write to the terminal, and was ended)"},
};

const char* stop_reason(int signal) {
  for (const StopReason& row : kStopReasons) {
    if (row.signal == signal) return row.text;
  }
  return kStopReasons[0].text;
}

void warn_failed_command(const platform::PipeEnd& end, const LogfileEntry& entry, const char* kind) {
  if (end.status != platform::kDecompressorStopped) {
    warning('F', kStyleNormal, "Problems uncompressing %s %s", kind, entry.name);
    return;
  }
  warning('F', kStyleNoHelp, "Problems uncompressing %s %s", kind, entry.name);
  warning('F', kStyleContinuation, "%s", stop_reason(end.stop_signal));
}

std::FILE* start_command(LogfileEntry& entry, const char* kind, const PairEntry& rule) {
  std::FILE* pipe = platform::open_pipe(rule.second, entry.name);
  if (pipe == nullptr) {
    warning('F', kStyleNormal, "Problems uncompressing %s %s", kind, entry.name);
    return nullptr;
  }
  entry.is_pipe = 1;
  debug_message('F', "  Using %s to uncompress it", rule.second);
  return pipe;
}

}  // namespace

// False when a decompressor wrote nothing: none of the file was read. The
// lines of one that failed after writing some were read and counted, as
// its warning says.
bool close_stream(std::FILE* stream, bool gave_data, const LogfileEntry& entry, const char* kind) {
  if (stream == nullptr) return true;
  if (is_inflating(stream)) return close_inflated(stream, gave_data, entry, kind);
  if (entry.is_pipe) {
    // A command stopped before its output was read to the end fails for
    // that reason alone; only a command that finished is judged.
    bool reached_end = std::feof(stream) != 0;
    platform::PipeEnd end = platform::close_pipe(stream);
    if (reached_end && end.status != 0) warn_failed_command(end, entry, kind);
    return gave_data;
  }
  // Standard input stays open: nothing can read it again in this run, and
  // keeping descriptor 0 taken stops a later file from landing on it.
  if (stream != stdin) std::fclose(stream);
  return true;
}

bool read_through_decompressor(const LogfileEntry& entry) { return uncompress_rule(entry.name) != nullptr; }

std::FILE* open_entry(LogfileEntry& entry, const char* kind) {
  entry.is_pipe = 0;
  const PairEntry* rule = names_stdin(entry.name) ? nullptr : uncompress_rule(entry.name);
  // Only a regular file is opened before its command starts (to be inflated
  // here, when it can be): the writer of a FIFO would meet a reader that
  // leaves at once, and then its next write would find none.
  if (rule != nullptr && !platform::is_regular_file(entry.name)) {
    return check_plain(entry.name, kind) ? start_command(entry, kind, *rule) : nullptr;
  }
  std::FILE* stream = open_plain(entry.name, kind);
  if (stream == nullptr || stream == stdin || rule == nullptr) return stream;
  if (start_inflating(stream, rule->second)) {
    entry.is_pipe = 1;
    debug_message('F', "  Using %s to uncompress it", rule->second);
    return stream;
  }
  std::fclose(stream);
  return start_command(entry, kind, *rule);
}

std::FILE* open_logfile(LogReader& reader, LogfileEntry& entry) {
  if (entry.formats == nullptr) {
    debug_message('F', "Ignoring logfile %s, which contains no items being analysed", entry.name);
    return nullptr;
  }
  start_logfile(reader);
  std::FILE* stream = open_entry(entry, "logfile");
  bool read_as_text = stream != nullptr && stream != stdin && !entry.is_pipe;
  entry.compressed_start = read_as_text ? compressed_start_of_file(fileno(stream)) : CompressedStart::kNone;
  return stream;
}

bool close_entry(Settings& s, std::FILE* stream, bool gave_data, LogfileEntry& entry, bool is_logfile,
                 const char* kind) {
  debug_message('F', "Closing %s %s", kind, shown_entry_name(entry));
  write_entry_statistics(s, entry, is_logfile, kind);
  return close_stream(stream, gave_data, entry, kind);
}
