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

}  // namespace platform
