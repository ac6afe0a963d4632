// One configuration command as written: a line split in place into its
// keyword and arguments, and the reading of lines from a stream, with
// continuation lines joined and over-long commands refused.
#pragma once

#include <cstdio>

// Splits one line in place; returns -1 for a line with no command, else the
// number of arguments (3 meaning more than two).
int config_line_split(char* line, char** keyword, char** arg1, char** arg2);

// The next command of an open configuration stream, or -1 at its end. The
// command's words lie in the shared line buffer until the next read.
int config_line_read(std::FILE* stream, char** keyword, char** arg1, char** arg2);
