// How many processes read the logfiles and in what pieces, as the
// environment sets it, and the note the tests read of how a logfile was
// read.
#pragma once

#include <cstddef>
#include <cstdint>

// How many processes read a logfile, and in what chunks: VANTREL_THREADS
// (1: the one-process path), else the CPUs the process may run on;
// VANTREL_CHUNK_BYTES sets both the chunk size and the size below which a
// logfile is read whole. Read from the environment once.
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
