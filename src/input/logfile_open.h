// Opening logfiles and cache files (directly or through a decompressor) and
// closing them.
#pragma once

#include <cstdio>

#include "input/log_reader.h"
#include "records/settings.h"

// The open stream, or null when the file cannot be read (already reported).
std::FILE* open_entry(LogfileEntry& entry, const char* kind);
// Whether the entry is read through a decompressor (an UNCOMPRESS rule
// matches its name).
bool read_through_decompressor(const LogfileEntry& entry);
// The same for a logfile, which also starts `reader` on it afresh and
// notes in the entry whether a file read as text begins with compressed
// data (input/compressed_start).
std::FILE* open_logfile(LogReader& reader, LogfileEntry& entry);
// Says that a read failed with `error` (take_read_error), which ended the
// stream: the lines before the failure count. Through a decompressor that
// is the decompressor's problem, with the system's reason on a line of its
// own. Nothing for 0.
void say_read_error(int error, const LogfileEntry& entry, const char* kind);
// Writes the entry's statistics (logfile_statistics) and closes the stream. A decompressor's
// failure is reported only when its output was read to the end, which the
// reader shows by leaving the stream's end-of-file indicator set.
// False when the file came through a decompressor that wrote nothing: none
// of it was read. `gave_data` says whether the reader got a byte of the
// stream (stream_gave_data).
bool close_entry(Settings& s, std::FILE* stream, bool gave_data, LogfileEntry& entry, bool is_logfile,
                 const char* kind);
// The closing part of close_entry alone, for a stream that another
// process opened and read: the decompressor's failure, the same answer.
// close_entry with a null stream then writes the statistics.
bool close_stream(std::FILE* stream, bool gave_data, const LogfileEntry& entry, const char* kind);
