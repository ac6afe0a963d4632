// One large plain logfile read in chunks by several processes at once, with
// everything the user sees (statistics, messages, progress lines, the
// rewritten report) byte for byte what one process reading it gives.
#pragma once

#include <cstdint>
#include <cstdio>

#include "driver/line_loop.h"
#include "records/settings.h"

// Reads the open logfile with `reader` as read_logfile_lines does. A
// regular file above the threshold (not standard input, not a
// decompressor's output) is cut at safe line starts instead, each chunk
// read by a fresh reader; this process reads the first chunk and takes the
// others' results from worker processes in file order, or reads a chunk
// itself where a worker could not. A logfile whose formats depend on where
// it is read from (header-defined formats) is read whole, here. False when
// its format could not be detected.
bool read_logfile(Settings& s, LoopReader& reader, std::FILE* stream, LogfileEntry& entry);
