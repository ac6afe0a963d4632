// Configuration lines and files: splitting, continuation, nesting, and the
// dispatch of every command through the command table.
#pragma once

#include <cstdio>

#include "config/settings.h"

// Runs one command; returns whether the keyword was found. The keyword is
// upper-cased in place.
bool config_dispatch(Settings& s, char* keyword, char* arg1, char* arg2, int arg_count);

// Splits one line in place; returns -1 for a line with no command, else the
// number of arguments (3 meaning more than two).
int config_line_split(char* line, char** keyword, char** arg1, char** arg2);

// The next command of an open configuration stream, or -1 at its end.
int config_line_read(std::FILE* stream, char** keyword, char** arg1, char** arg2);

// Reads one configuration file completely; 0 when read, -1 when it did not open.
int config_file_read(const char* name, Settings& s);

// Start of a run: no configuration file has been opened yet (at most 50 may
// be), and standard input has not been read.
void start_config_reading();
