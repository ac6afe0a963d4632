// The statistics of a logfile or cache file once it is read: its counters
// and time range, added to the run's, the warnings about a share of corrupt
// lines and about files whose times overlap an earlier one.
#pragma once

#include "records/settings.h"

// The name as messages show it: "stdin" for standard input.
const char* shown_entry_name(const LogfileEntry& entry);

void write_entry_statistics(Settings& s, LogfileEntry& entry, bool is_logfile, const char* kind);
