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
// Closes a stream from open_pipe and ends whatever is left of the command's
// process group. Returns the command's exit status (0 = success), -1 when
// it died of a signal, or kDecompressorOutlived when it had to be ended
// after the linger time.
int close_pipe(std::FILE* pipe);
// A decompressor that gave its output and then outlived it: a failure to
// report, but its output was read to the end and counts.
inline constexpr int kDecompressorOutlived = -2;

// Reads up to `n` bytes of a logfile or cache file descriptor, retrying on
// interruption: the count, 0 at the end, -1 on an error. A decompressor's
// output ends also when the decompressor has exited and what it left behind
// keeps the output open without writing for the linger time; that group is
// then ended and its close reports the failure.
long read_input(int fd, char* to, std::size_t n);

// Ends the process group of every open decompressor (TERM, then KILL).
// Async-signal-safe: the way out of the process calls it from a signal
// handler as well as at a fatal error and at the end of the run.
void end_decompressors();

}  // namespace platform
