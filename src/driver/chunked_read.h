// One large plain logfile read in chunks by several processes at once, with
// everything the user sees (statistics, messages, progress lines, the
// rewritten report) byte for byte what one process reading it gives.
#pragma once

#include <cstdint>
#include <cstdio>

#include "driver/line_loop.h"
#include "records/settings.h"

// How many processes read a logfile, and in what chunks: VANTREL_THREADS
// (1: the one-process path), else the CPUs the process may run on; VANTREL_CHUNK_BYTES sets both the chunk size and the size below which
// a logfile is read whole. Read from the environment once.
struct ChunkSettings {
  int readers = 1;
  uint64_t chunk_bytes = 0;  // 0: the file's size shared among the readers
  uint64_t threshold = 0;
};

const ChunkSettings& chunk_settings();

// The least a worker should be given to read, at the default settings: 1 MB,
// or more for a process holding much memory (long lists).
uint64_t smallest_share();

// For the tests: how many chunks a logfile was read in, and whether a
// worker read it whole (then with its name), as a line of the file
// VANTREL_CHUNK_COUNT_FILE names ("3", "1 ahead access.log.2.gz").
void note_chunks_read(std::size_t chunks, bool ahead, const char* name = nullptr);

// Reads the open logfile with `reader` as read_logfile_lines does. A
// regular file above the threshold (not standard input, not a
// decompressor's output) is cut at safe line starts instead, each chunk
// read by a fresh reader; this process reads the first chunk and takes the
// others' results from worker processes in file order, or reads a chunk
// itself where a worker could not. A logfile whose formats depend on where
// it is read from (header-defined formats) is read whole, here. False when
// its format could not be detected.
bool read_logfile(Settings& s, LoopReader& reader, std::FILE* stream, LogfileEntry& entry);
