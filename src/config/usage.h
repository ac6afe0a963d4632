// The short usage that --help shows on standard output after the version
// lines: the options, the files read, the exit codes.
#pragma once

#include <cstdio>

void print_usage(std::FILE* out);
