// The POSIX side of the program: everything that differs between operating
// systems sits behind these few calls.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace platform {

// The version text of the banner, the help lines and the settings listing;
// it stays the same whatever the build runs on.
inline constexpr const char* kVersion = "5.0/Linux";

// Lowers the process priority by one step.
void lower_priority();

// Directory (with its trailing '/') of the running executable, found through
// the operating system rather than the typed path; empty when unknown. Only
// the program's own data files are looked for there.
const char* executable_dir();
// The program's name as it was invoked (its argv[0]), known before main
// runs; "vantrel" when there is none.
const char* invoked_name();

// Whether `path` names a regular file, or a directory (symbolic links
// followed).
bool is_regular_file(const char* path);
bool is_directory(const char* path);

// Installs `handler` for each of `signals`, every one of them held back
// while the handler runs.
void install_signal_handlers(void (*handler)(int), const int* signals, std::size_t count);
// Makes the process ignore `signal`.
void ignore_signal(int signal);
// Whether the process ignores `signal` (as it may have been started).
bool signal_is_ignored(int signal);

// A closed pipe on standard output or the error stream makes the write fail
// with its error instead of ending the process unannounced.
void ignore_broken_pipe();

// Holds back the signals given to install_signal_handlers until
// release_signals, which delivers any that came meanwhile; for the few steps
// that must not be cut in two (creating a file and registering it for
// removal, naming a file and renaming it).
void hold_signals();
// The signals given to install_signal_handlers are ignored from here on (a
// worker process leaves them to the process that started it).
void ignore_caught_signals();
void release_signals();

// Runs `body(context)` with every signal blocked in the calling thread,
// restoring the mask afterwards. A thread started inside keeps them all
// blocked for its whole life, which leaves every signal to the main thread.
void with_signals_blocked(void (*body)(void*), void* context);

// Reads up to `n` bytes at `offset` of the file open on `fd`, leaving the
// descriptor's own position alone and retrying on interruption: the count
// read (0 at the end of the file), or -1 on an error.
long read_at(int fd, void* to, std::size_t n, std::uint64_t offset);
// The same until all `n` bytes are in: fewer only where the file ends (the
// count read), or -1 on an error.
long read_full_at(int fd, void* to, std::size_t n, std::uint64_t offset);

// Broken-down local time of `t`, honouring TZ.
std::tm local_time(std::time_t t);
std::time_t now_seconds();
// Seconds from some fixed moment, never going back: for rates and intervals.
double monotonic_seconds();

// Whether the stream writes to a terminal.
bool is_terminal(std::FILE* stream);
// The width of the terminal the stream writes to, in columns; 0 when it
// is not known.
int terminal_columns(std::FILE* stream);
// How far the stream's descriptor has been read, and the size of a regular
// file; -1 where there is none (a pipe, a stream in memory, a missing file).
int64_t read_position(std::FILE* stream);
int64_t regular_file_size(const char* path);

// Opens a file for binary reading. A directory is refused as the other
// platforms refuse it (fopen would open it here and every read fail).
std::FILE* open_for_reading(const char* name);
// Whether open_for_reading would open the file, told without opening it: 0,
// or the error it would meet.
int reading_refused(const char* name);

// Opens `path` for writing at its start without truncating it, creating it
// when it is not there (`created` then says so); close-on-exec. -1 with
// errno when it cannot be opened. A FIFO waits for its reader, as any open
// for writing does.
int open_for_writing_kept(const char* path, bool& created);
// Empties the file open as `fd` and writes `text` from its start; a FIFO or
// terminal, which cannot be emptied, just takes the text. False on a write
// error.
bool write_from_start(int fd, const char* text, std::size_t len);
// A stream that writes into memory: once it is flushed or closed, `*text`
// (to be freed) and `*size` hold what was written. Null when out of memory.
std::FILE* open_memory_stream(char** text, std::size_t* size);
// An unbuffered stream on a temporary file that has no name, so nothing is
// left of it however the process ends; null when none can be made.
std::FILE* open_scratch_stream();

// Writes exactly `len` bytes to a file descriptor, retrying on interruption;
// usable from a signal handler. False on a write error, left in errno.
bool write_all(int fd, const char* text, std::size_t len);

// Calls `found` with each name in the directory of `pattern` that matches
// its wildcards ('*' and '?', in the last part of the name only) and is a
// regular file, in the order the search gives them. Returns 0, or the error
// that stopped the search of the directory.
int expand_wildcard(const char* pattern, void (*found)(const char* path, void* context), void* context);

// Whether both names lead to one existing file (symbolic links followed).
bool same_file(const char* a, const char* b);

}  // namespace platform
