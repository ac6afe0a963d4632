// Acceptance, classification and counting of each parsed logfile line.
#pragma once

#include "config/settings.h"

void process_line(Settings& s, LogfileEntry& entry, const PresenceVector& presence);
// Counts the current line as corrupt, reports it, and moves past it.
void report_corrupt_line(Settings& s, LogfileEntry& entry, const char* reason, int column);
