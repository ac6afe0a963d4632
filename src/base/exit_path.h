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
