// Decompressors: commands whose output is read in place of a logfile or
// cache file. Each runs in a process group of its own, so that the run can
// end it together with anything it started, whenever the run ends.
#pragma once

#include <cstddef>
#include <cstdio>

namespace platform {

// How long a decompressor may go on once its output has ended, or, once it
// has exited, how long what it left behind may hold its output open without
// writing, before it is ended and counted as failed.
inline constexpr int kDecompressorLingerSeconds = 10;
// That time in milliseconds, or the whole number of milliseconds (up to an
// hour) that VANTREL_DECOMPRESSOR_LINGER_MS gives: the tests shorten it, so
// that a case of a lingering decompressor does not wait it out in full.
int decompressor_linger_ms();

// Runs `command` with `name` as its one argument through the shell, without
// the shell ever parsing the name, and returns a stream on its output.
std::FILE* open_pipe(const char* command, const char* name);

// A decompressor that gave its output and then outlived it: a failure to
// report, but its output was read to the end and counts.
inline constexpr int kDecompressorOutlived = -2;
// A decompressor that stopped for good (a command asking for a passphrase on
// the terminal, from a process group the terminal does not serve, is
// stopped; so is one that stops itself) and was ended for it.
inline constexpr int kDecompressorStopped = -3;

// How a decompressor ended, as its close tells it.
struct PipeEnd {
  // The command's exit status (0 = success), -1 when it died of a signal,
  // kDecompressorOutlived or kDecompressorStopped.
  int status = -1;
  // For kDecompressorStopped, the signal that stopped it; 0 when that is not
  // known (a member of its group stopped, not the command itself).
  int stop_signal = 0;
};

// Closes a stream from open_pipe, waits the linger time at most for the
// command to exit, and ends whatever is left of its process group.
PipeEnd close_pipe(std::FILE* pipe);

// Reads up to `n` bytes of a logfile or cache file descriptor, retrying on
// interruption: the count, 0 at the end, -1 on an error. A decompressor's
// output ends also when the decompressor has exited and what it left behind
// keeps the output open without writing for the linger time, and when its
// group has stopped; the group is then ended and its close reports the
// failure.
long read_input(int fd, char* to, std::size_t n);

// While `pass_on` is set, a decompressor started from then on writes its
// error stream into a pipe, and what it writes there is handed to
// `pass_on` as it comes (while its output is read, and at its close),
// rather than reaching the error stream straight: so that it can be
// written after a line kept at a terminal's foot has been erased. Null
// lets the commands inherit the error stream again.
void route_decompressor_errors(void (*pass_on)(const char* text, std::size_t length));
// Text that a decompressor wrote to its error stream, caught elsewhere (by
// a worker process), goes where this process's decompressors' would: to the
// routing above when it is set, else straight to the error stream.
void pass_on_decompressor_text(const char* text, std::size_t length);

// Ends the process group of every open decompressor (TERM, then KILL), and
// then whatever the decompressors left behind that came to this process
// (one that made a session or a group of its own, whose command has
// exited), so that no process started for the run outlives it.
// Async-signal-safe: the way out of the process calls it from a signal
// handler as well as at a fatal error and at the end of the run.
void end_decompressors();

}  // namespace platform
