// Shared by the harnesses that read fuzzed logfiles: the driver's line loop
// over the bytes, with line processing reduced to giving the strings back,
// and the checks that hold after every line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/log_format.h"

// Reads `data` as a logfile with the format list `formats`, from a file of
// the scratch directory (read in blocks) or, with `in_memory`, from a
// stream in memory (read through stdio). Aborts when a line leaves the
// buffer's pointers out of order or a pool holding a carve.
void read_fuzzed_logfile(FormatList* formats, const uint8_t* data, std::size_t size, bool in_memory);

// A compiled list checked for what the compiler promises: every node a row
// of the table that a chain may hold, every chain closed, levels in range.
void check_format_list(const FormatList* list);
