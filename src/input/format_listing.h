// A format list written out as format strings, one line per format: the
// settings listing shows every logfile's formats this way, and so does the
// warning about a logfile with many corrupt lines.
#pragma once

#include <cstdio>

#include "records/log_format.h"

void print_format_list(std::FILE* out, const FormatList* list);
