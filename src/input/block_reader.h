// Reads a logfile in large blocks, whatever the size of the pieces the line
// buffer asks for, so that a file costs few system calls.
#pragma once

#include <cstddef>
#include <cstdio>

// Copies up to `n` bytes of `stream` to `to`; fewer only at the end of the
// stream. At the end the stream's own end-of-file indicator is set, as if
// the stream had been read to its end through stdio.
std::size_t read_blocks(std::FILE* stream, char* to, std::size_t n);

// Drops what was read ahead: the next read starts a new stream.
void forget_blocks();

// Whether `stream`, the stream being read, has given any byte so far.
bool stream_gave_data(std::FILE* stream);
