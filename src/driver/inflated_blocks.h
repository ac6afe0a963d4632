// One large gzip logfile read on several cores: this process inflates it
// (the in-process gzip reader) and hands line-aligned blocks of the
// inflated text, through memory shared with the workers, to workers that
// parse them, taking their results in file order; the inflater is the
// only part that runs alone. Everything the user sees is what one process
// reading the file gives.
#pragma once

#include <cstdio>

#include "driver/line_loop.h"
#include "records/settings.h"

// Whether the open logfile is read so: inflated in this process, larger
// (compressed) than the threshold, with formats that may allow cuts, four
// readers or more, and (for now) a chunk size set.
bool reads_in_inflated_blocks(std::FILE* stream, const LogfileEntry& entry);

// Reads it so, as read_logfile does; `reader` is left answering for the
// stream as if it had read it (stream_gave_data). A format told by the
// first line is told here first, on the first block, and formats that turn
// out not to allow cuts read the rest of the file here, through the same
// reader. False when its format could not be detected.
bool read_in_inflated_blocks(Settings& s, LoopReader& reader, std::FILE* stream, LogfileEntry& entry);
