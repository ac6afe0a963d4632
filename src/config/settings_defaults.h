// Start-up values and the compile-time defaults of every setting.
#pragma once

#include "records/settings.h"

// Run once, first: start time, error stream, signals, buffers, pools,
// program name and the fixed tables. `program_path` is the first command-line
// word (possibly empty).
void global_init(const char* program_path);

// Run once, before any configuration file: every default, most of them
// applied through the dispatcher with arg_count -1.
void make_defaults(Settings& s);
