// Reads a logfile through the line loop with the real parser but a recorder
// in place of line processing, for the tests of the line reader and of
// format detection: what each line gave, as text.
#pragma once

#include <string>
#include <vector>

#include "records/settings.h"

using Lines = std::vector<std::string>;

// Reads `data` as the logfile `entry` (its name and formats set by the
// caller) from a temporary file, or from memory through fmemopen. One entry
// per line: "corrupt@COLUMN" for a line no format reads, "corrupt: REASON"
// for one processing refuses, else the fields the format read, e.g.
// "r=/a u=- S=h 2000-10-10 13:55 c=200 b=12" ("(no items)" when it reads
// none). The run is taken to need every item, so that pruning a header's
// formats keeps all they read.
Lines read_recorded_lines(Settings& s, LogfileEntry& entry, const std::string& data, bool in_memory = false);
