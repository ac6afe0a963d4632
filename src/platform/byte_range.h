// A stream over part of a regular file, for reading one chunk of a large
// logfile while other chunks are read elsewhere.
#pragma once

#include <cstdint>
#include <cstdio>

namespace platform {

inline constexpr uint64_t kToFileEnd = UINT64_MAX;

// The size of the regular file behind `stream`; -1 for anything else (a
// pipe, a terminal, a stream in memory or one through a decompressor).
int64_t regular_stream_size(std::FILE* stream);

// A stream reading the bytes [begin, end) of the file behind `stream`
// (end kToFileEnd: up to whatever end the file has when the read gets
// there). Reads go by position, so the stream's own position and any other
// range stream are untouched. Null when it cannot be made.
std::FILE* open_byte_range(std::FILE* stream, uint64_t begin, uint64_t end);

// The same, with the range handed back (it lives as long as the stream),
// for a reader that settles where it ends once it has begun.
struct ByteRange;
std::FILE* open_byte_range(std::FILE* stream, uint64_t begin, uint64_t end, ByteRange*& range);
// The range behind `stream` when it is a byte range stream, else null. A
// reader that reads the range itself (read_byte_range) reads straight into
// its own buffer, one read of the size it asks for, past stdio, which
// would read a stream of this kind a byte at a time or hold bytes back.
ByteRange* byte_range_of(std::FILE* stream);
// Up to `n` bytes of the range from its position; 0 at its end, -1 on an error.
long read_byte_range(ByteRange& range, char* to, std::size_t n);
// Where the bytes the range has given so far end.
uint64_t byte_range_position(const ByteRange& range);
// The stream ends at `end`, which must not lie before its position.
void set_byte_range_end(ByteRange& range, uint64_t end);

}  // namespace platform
