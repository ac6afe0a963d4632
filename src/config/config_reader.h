// Running configuration commands: one at a time through the command table,
// or a file of them. The two call each other, as a CONFIGFILE command reads
// a file whose commands are run the same way.
#pragma once

#include "records/settings.h"

// Runs one command; returns whether the keyword was found. The keyword is
// upper-cased in place.
bool config_dispatch(Settings& s, char* keyword, char* arg1, char* arg2, int arg_count);

// Reads one configuration file completely; 0 when read, -1 when it did not open.
int config_file_read(const char* name, Settings& s);

// Start of a run: no configuration file has been opened yet (at most 50 may
// be), and standard input has not been read.
void start_config_reading();
