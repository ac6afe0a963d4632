// The one way out of the process: the end of a run, the handlers of the
// interrupt and termination signals, and the temporary file and the
// decompressors that neither may leave behind. It stands on the ground
// floor, below the diagnostics (fatal_error ends here) and every stage; it
// knows the error stream only through what the driver hands it at start-up.
#pragma once

#include <csignal>

struct ExitHooks {
  // Where the signal report goes and the program name it starts with. The
  // handler reads both through these pointers at the moment it runs, so
  // they must point at values their owner keeps current.
  const volatile std::sig_atomic_t* message_fd;
  const char* const* program_name;
  // Closes the error stream when it is a file; run by exit_cleanup.
  void (*shut_errfile)();
};

// Until this is called the signal report goes to standard error under the
// name "quorix", and exit_cleanup closes no error stream.
void set_exit_hooks(const ExitHooks& hooks);

[[noreturn]] void exit_cleanup(int code);
// Installs signal_exit for the signals that end a run (interrupt,
// termination, hangup, quit, the two user signals, alarm, CPU time limit),
// and ignores the file-size limit signal. A hangup that the process was
// started with ignored stays ignored.
void catch_exit_signals();
// Installed by catch_exit_signals; safe to run at any moment, since it
// touches neither stdio nor the heap.
[[noreturn]] void signal_exit(int signal_number);
// Whether a status line stands on the error stream's terminal line, which
// the signal report then erases before it is written.
void set_report_erases_line(bool erase);
// A file the signal handler removes before the process ends (the rewriter's
// temporary copy of the report); null forgets it.
void set_signal_cleanup_file(const char* path);

// The ERRFILEs whose messages are held until the run knows they overwrite
// none of its files (base/diagnostics): each held text in a file of its
// own, `text_fd`, for the file open as `target_fd`. Should a signal end the
// run before they are settled, each that is clear of the files named so
// far gets its text, standard error gets the text of the others, and the
// signal report goes where the current one's text went. A text kept in
// memory (`text_fd` -1) is lost then. Indexes count from 0 in the order
// the files were held.
void hold_error_text(int text_fd, int target_fd);
void mark_error_text_clear(int index, bool clear);
// The held file that is the error stream, or -1 for none.
void set_current_error_text(int index);
void release_error_texts();
