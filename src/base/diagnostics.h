// Warnings, fatal errors and debugging lines, all written to the current
// error stream, wrapped to the message line width, each message in one
// write.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

// Run-wide values the message functions read; the configuration commands
// WARNINGS, DEBUG, ERRLINELENGTH, CGI and ERRFILE write them.
struct DiagnosticState {
  char* warning_classes = nullptr;  // letters whose warnings are shown
  char* debug_classes = nullptr;    // letters whose debugging lines are shown
  uint32_t line_length = 78;        // ERRLINELENGTH; 0 means never wrap
  uint8_t cgi = 0;                  // CGI: bracketed start time before messages
  std::FILE* stream = nullptr;      // ERRFILE; standard error when null (set it through set_error_stream)
  const char* program_name = "quorix";
  char start_time_text[25] = "";    // e.g. "Tue Dec 22 02:41:08 2026"

  // Module state.
  uint32_t wrap_column = 0;
  bool last_was_space = false;
  bool banner_shown = false;
  bool help_shown = false;
  bool status_line_shown = false;  // a status line stands at the cursor
};

extern DiagnosticState g_diag;

// Style of a warning: 1 normal, 0 without the help line, -1 a continuation
// line explaining the warning just before it.
enum WarningStyle : int { kStyleContinuation = -1, kStyleNoHelp = 0, kStyleNormal = 1 };

// File descriptor of the error stream, for the signal handler, which may
// not touch stdio; set_error_stream keeps it in step with g_diag.stream.
extern volatile std::sig_atomic_t g_error_fd;

// The error stream, with any status line erased first: everything written to
// the stream goes through here, so its text is the same with or without one.
std::FILE* error_stream();
bool error_stream_is_stderr();
// Makes `stream` (null: standard error) the error stream.
void set_error_stream(std::FILE* stream);
// Closes ERRFILE, when it is a file, without a word, once any held one is
// settled; the error stream is standard error again. The way out of the
// process ends with it.
void close_error_stream();

void warning(char letter, int style, const char* format, ...) __attribute__((format(printf, 3, 4)));
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debug_message(char letter, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Whether debugging lines, and warnings, of class `letter` are shown: the
// one test of the classes that DEBUG and WARNINGS set.
bool debug_enabled(char letter);
bool warning_enabled(char letter);

// Flushes standard output: what a run writes there (the settings listing,
// the usage, a dry run's list, the summary) is what was asked of it, so a
// write that failed is a fatal error.
void flush_standard_output();

// The system's reason for a failed open or search, as ": reason", to be put
// after the file's name; nothing when the file is simply not there, which
// the message says already. Valid until the next call.
const char* failure_reason(int error);

// A line for a terminal alone, rewritten in place (progress while logfiles
// are read): written without a line end and erased before anything else
// is written to the error stream, or by erase_status_line. It is cut to
// the terminal's width, so that it never wraps: the erasing reaches one
// row only.
void show_status_line(const char* text);
void erase_status_line();
// The status line as it is written on a terminal `columns` wide (0: not
// known): cut to fit short of the last column, each byte that is not
// printable ASCII (a control byte in a file's name would move the
// cursor; a byte of another charset may be wide) shown as '?'.
std::string fitted_status_line(const char* text, int columns);

// The banner line, once a run, before the first message.
void show_banner(std::FILE* stream);
// Text that belongs to the message just written (the listing after a
// warning), written to the error stream as it stands, in one write.
void write_error_text(const char* text, std::size_t length);

// ERRFILE. A null path returns to standard error; any other path (already
// resolved by the caller) is a file opened for writing without truncating
// it. Until settle_error_files has made sure that it is none of the files
// the run reads or writes, whatever order the commands came in, the file is
// neither emptied nor written: the messages meant for it are held, in
// order. `check` tells such a clash (null: none can be).
struct ErrorFileCheck {
  // Whether the file open as `fd`, named `path`, is one the run reads or
  // writes: then `kind` ("output file", "logfile") and `name` say which.
  bool (*clashes)(void* context, const char* path, int fd, const char** kind, std::string* name);
  void* context;
};
void redirect_errors(const char* path, const ErrorFileCheck* check = nullptr);
// Checks every ERRFILE held so far. One that names no file of the run is
// emptied and given its held messages; one that does is left as it was,
// its held messages go to standard error, and the stream it replaced comes
// back, with the warning that says why. An ERRFILE given afterwards is
// checked at once. Done when the configuration has been read, and on the
// way out of a run that ends before.
void settle_error_files();
// A file the run reads or writes has just been named: a held ERRFILE that
// is this file is no longer clear of the files named so far, which a
// signal that ends the run before the settling goes by.
void note_run_file(const char* name);
// The warning of an ERRFILE refused because it names `kind` `name`.
void refuse_error_file(const char* path, const char* kind, const char* name);

// The messages of a worker process reading one chunk of a logfile are
// kept rather than written, so that the main process can give them in
// file order and exactly as it would have written them itself: each one
// reaches `on_message` once its letter is known to be shown, already formatted
// (the column of a marker in `number`, a warning's style there too). A
// fatal error is kept like the rest; `on_message` must not return from it.
// A worker also keeps what its decompressors write to their error stream
// (kPassedOn, the text as it came), which no capture gives.
enum class MessageKind : uint8_t { kWarning, kDebug, kColumnMarker, kFatal, kPassedOn };
struct MessageCapture {
  void (*on_message)(void* context, MessageKind kind, char letter, int number, const char* text);
  void* context;
};
// Null writes messages again.
void capture_messages(const MessageCapture* capture);
// Gives a kept message as it was first asked for.
void replay_message(MessageKind kind, char letter, int number, const char* text);

// The debugging line that marks a column of the line shown before it:
// `column` blanks after the letter, then '*'.
void debug_column_marker(char letter, int column);

// Brings the module back to its start-up state (tests run many "runs" in
// one process).
void diagnostics_reset();
