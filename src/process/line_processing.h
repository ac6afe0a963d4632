// Acceptance, classification and counting of each parsed logfile line.
#pragma once

#include <cstdio>

#include "config/settings.h"

void process_line(Settings& s, std::FILE* stream, LogfileEntry& entry, const PresenceVector& presence);
// Counts the current line as corrupt, reports it, and moves past it. A
// column of 0 or more marks where the best format failed; -1 goes with a reason.
void report_corrupt_line(Settings& s, std::FILE* stream, LogfileEntry& entry, const char* reason, int column);
