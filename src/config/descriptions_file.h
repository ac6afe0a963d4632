// The report-descriptions file: one paragraph per report, in report order.
#pragma once

#include <cstdio>

#include "records/settings.h"

// Stores a description for each of the 44 reports; a file of the wrong
// length switches DESCRIPTIONS off.
void read_descriptions_file(std::FILE* stream, const char* name, Settings& s);
