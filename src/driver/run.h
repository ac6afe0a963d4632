// One run of the program: start-up, the loop over cache files and logfiles,
// and the rewrite; the run ends through the exit path (driver/exit_path),
// which start-up wires to the diagnostics first of all.
#pragma once

struct Settings;

// Start-up in its fixed order, ending with the collect pass over OUTFILE.
void init_sequence(Settings& s, int argc, char** argv);
// The main sequence after start-up; ends the process through exit_cleanup.
[[noreturn]] void run_main_sequence(Settings& s);
