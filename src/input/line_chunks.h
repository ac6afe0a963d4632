// Where a large logfile may be cut so that each piece can be read on its
// own and give what reading the whole file gives: at line starts the reader
// reaches anyway, away from lines the line buffer cannot hold whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "input/line_buffer.h"
#include "records/log_format.h"

// A line this long or longer, with the run of CR and LF bytes that ends it,
// may be cut in pieces by the line buffer; where the pieces fall depends on
// where the buffer stood when the line began, so no cut goes next to one.
inline constexpr uint64_t kLongLine = kLineBufferSize / 2;

// Whether `at` (0 < at < size) may start a chunk, judged from the bytes
// [window_start, window_start + length) of the file around it: `at` follows
// the whole run of CR and LF bytes that ends a line, and neither that line
// nor the one starting at `at` is long. `size` is the file's size.
bool safe_cut(const char* window, uint64_t window_start, std::size_t length, uint64_t at, uint64_t size);

// The starts of the chunks of the regular file behind `stream` of `size`
// bytes: 0, then one safe cut at or after each of the `wanted` offsets
// (ascending; a cut that cannot be made near its offset moves on to the
// next safe place). Only 0 when the file cannot be cut.
std::vector<uint64_t> chunk_starts(std::FILE* stream, uint64_t size, const std::vector<uint64_t>& wanted);
// The multiples of `chunk_bytes` within `size`.
std::vector<uint64_t> every_chunk_bytes(uint64_t size, uint64_t chunk_bytes);

// Whether every line of the logfile means the same wherever the file is
// cut: no format reads a header (which may change the formats mid-file) or
// reads on past a line end.
bool formats_allow_cuts(const FormatList* formats);

// Whether the formats may allow cuts once the logfile's first line has
// been read: the only header they read is the first line telling the
// format by its look, after which the formats stay as they are.
bool formats_may_allow_cuts(const FormatList* formats);
