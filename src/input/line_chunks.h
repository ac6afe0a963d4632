// Where a large logfile may be cut so that each piece can be read on its
// own and give what reading the whole file gives: at line starts the reader
// reaches anyway, away from lines the line buffer cannot hold whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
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

// The first position at or after `from` where safe_cut allows a cut, judged
// from the same window; `window_start + length` when there is none.
uint64_t first_safe_cut(const char* window, uint64_t window_start, std::size_t length, uint64_t from, uint64_t size);

// The cuts of the regular file behind a stream, found one after another
// from its start: one safe cut at or after each multiple of a chunk size,
// or at or after each of a few wanted offsets (a cut that cannot be made
// near its offset moves on to the next safe place, and offsets it passed
// are dropped). Only a window of the file around the place being judged
// is held, so that memory does not grow with the number of chunks; a copy
// goes on from where the original stood.
class ChunkCuts {
 public:
  // Near every multiple of `chunk_bytes` (at least 1).
  ChunkCuts(std::FILE* stream, uint64_t size, uint64_t chunk_bytes);
  // Near each of `wanted`, ascending.
  ChunkCuts(std::FILE* stream, uint64_t size, std::vector<uint64_t> wanted);

  // The next cut: after the one given last, at or after the next offset
  // wanted and at or after `from`. The file's size when there is none.
  uint64_t next(uint64_t from = 0);
  uint64_t size() const { return size_; }

 private:
  uint64_t next_wanted();
  // The first safe cut at or after `from`, or the file's size.
  uint64_t first_cut_from(uint64_t from);

  int fd_;
  uint64_t size_;
  uint64_t chunk_bytes_ = 0;
  std::vector<uint64_t> wanted_;
  std::size_t next_in_wanted_ = 0;
  uint64_t last_ = 0;  // the last cut given; 0 before the first
  std::string window_;
  uint64_t window_start_ = 0;
  uint64_t limit_ = 0;  // the window can judge the cuts before this
};

// The starts of the chunks of the regular file behind `stream` of `size`
// bytes: 0, then the cuts near each of `wanted`. Only 0 when the file
// cannot be cut.
std::vector<uint64_t> chunk_starts(std::FILE* stream, uint64_t size, const std::vector<uint64_t>& wanted);

// Whether every line of the logfile means the same wherever the file is
// cut: no format reads a header (which may change the formats mid-file) or
// reads on past a line end.
bool formats_allow_cuts(const FormatList* formats);

// Whether the formats may allow cuts once the logfile's first line has
// been read: the only header they read is the first line telling the
// format by its look, after which the formats stay as they are, and no
// format reads on past a line end.
bool formats_may_allow_cuts(const FormatList* formats);
