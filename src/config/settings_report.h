// The listing of the effective configuration: what the run would do, after
// finalisation, in plain text. Users check a configuration with it, so every
// line keeps its exact wording.
#pragma once

#include <cstdio>

#include "records/settings.h"

// Writes the whole listing to standard output.
void settings_report(Settings& s);
// The same listing on `out`.
void settings_report(Settings& s, std::FILE* out);

// Tries to open `name` for reading (standard input is never tried) and says
// so on `out` when it cannot.
void file_check(std::FILE* out, const char* name);

// Writes a non-negative number with as many decimals as it needs, as the
// listing shows a floor.
void print_decimal(std::FILE* stream, double value);
