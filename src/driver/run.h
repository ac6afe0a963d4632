// One run of the program: start-up, the loop over cache files and logfiles,
// the rewrite, and the one way out.
#pragma once

#include <cstdint>

struct Settings;

// Start-up in its fixed order, ending with the collect pass over OUTFILE.
void init_sequence(Settings& s, int argc, char** argv);
// The main sequence after start-up; ends the process through exit_cleanup.
[[noreturn]] void run_main_sequence(Settings& s);

[[noreturn]] void exit_cleanup(int code);
// Installed for the interrupt and termination signals; safe to run at any
// moment, since it touches neither stdio nor the heap.
[[noreturn]] void signal_exit(int signal_number);
// A file the signal handler removes before the process ends (the rewriter's
// temporary copy of the report); null forgets it.
void set_signal_cleanup_file(const char* path);
