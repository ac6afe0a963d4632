// A reader's line buffer: its storage, the window of a logfile (or cache
// file) over it, the state of the stream it reads, and the stop table of
// its scans. It fills and refills straight from the stream, and its scans
// end on a sentinel written at the end of the data. A scan that reaches the
// sentinel refills the buffer once, unless the line already fills it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/ascii.h"
#include "input/stop_table.h"

inline constexpr int kLineBufferSize = 32768;
// Bytes after the buffer that may be written (the sentinel) or read (the
// logfile scans look at up to 32 bytes at a time).
inline constexpr int kLineBufferSpare = 64;

// The stream last read. A plain stream is read straight into the window; a
// gzip file inflated in-process comes in the inflater's blocks, copied out.
struct StreamState {
  std::FILE* stream = nullptr;
  const char* block = nullptr;   // an inflated block being handed out
  std::size_t begin = 0;
  std::size_t end = 0;
  bool at_end = false;           // it gave nothing more: it is not read again
  bool gave_data = false;        // it gave a byte at least
  int read_error = 0;            // why a read failed, till it is taken
};

// The byte at data_end is always writable: scans stop on a sentinel there.
// The window points into the buffer's own storage, so a buffer is never
// copied.
struct LineBuffer {
  char* buf_start = storage;
  char* data_end = storage;
  char* refill_mark = storage;  // data_end - 30
  char* line_start = nullptr;   // every format attempt starts here
  char* cursor = nullptr;       // null: nothing read yet from this file
  uint32_t refills = 0;         // counts every refill, so a reader sees one happen
  StreamState source;
  StopTable stops;
  alignas(64) char storage[kLineBufferSize + kLineBufferSpare];

  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
};

// Reads up to `n` bytes of the stream to `at` in the buffer; the data then
// ends after them. -1 when nothing was read, else 0. With the cursor still
// null (nothing read from this stream yet) it starts afresh. Once the
// stream has ended it is not read again, and its own end-of-file indicator
// is set, as if it had been read to its end through stdio.
int buffer_fill(LineBuffer& b, std::FILE* stream, char* at, std::size_t n);
// Moves the current line to the start of the buffer and fills the rest.
void buffer_refill(LineBuffer& b, std::FILE* stream);
// The data of the stream being read ends at `at` (at or after the cursor,
// within the data): what the buffer holds after it is dropped and the
// stream is not read again, as if the stream had ended there.
void buffer_end_at(LineBuffer& b, char* at);
// The window is empty: the next fill starts a new file at the buffer's start.
inline void start_new_file(LineBuffer& b) { b.cursor = nullptr; }
// `stream` was read to its end by other means (its data handed out in
// blocks to other readers): the buffer answers for it from now on as if it
// had read it, `gave_data` saying whether it gave a byte.
inline void note_read_elsewhere(LineBuffer& b, std::FILE* stream, bool gave_data) {
  b.source = StreamState{};
  b.source.stream = stream;
  b.source.at_end = true;
  b.source.gave_data = gave_data;
}
// Whether `stream`, the stream last read, has given any byte so far.
inline bool stream_gave_data(const LineBuffer& b, std::FILE* stream) {
  return b.source.stream == stream && b.source.gave_data;
}
// Why a read of `stream`, the stream last read, failed (which ended it), or
// 0; given once.
inline int take_read_error(LineBuffer& b, std::FILE* stream) {
  if (b.source.stream != stream) return 0;
  int error = b.source.read_error;
  b.source.read_error = 0;
  return error;
}

inline bool line_fills_buffer(const LineBuffer& b) { return b.line_start == b.buf_start; }
// Fewer bytes than the buffer holds: the stream has nothing more to give.
inline bool buffer_short(const LineBuffer& b) { return b.data_end - b.buf_start < kLineBufferSize; }

// A position that survives a refill, which moves the line to the buffer's start.
inline std::ptrdiff_t line_offset(const LineBuffer& b, const char* p) { return p - b.line_start; }
inline char* at_line_offset(const LineBuffer& b, std::ptrdiff_t offset) { return b.line_start + offset; }

// Skips from `p` the bytes for which `skip` holds; `sentinel` must fail it.
template <typename Skip>
char* skip_bytes(LineBuffer& b, std::FILE* stream, char* p, char sentinel, Skip&& skip) {
  *b.data_end = sentinel;
  while (skip(*p)) ++p;
  if (p != b.data_end || line_fills_buffer(b)) return p;
  std::ptrdiff_t at = line_offset(b, p);
  buffer_refill(b, stream);
  p = at_line_offset(b, at);
  *b.data_end = sentinel;
  while (skip(*p)) ++p;
  return p;
}

inline bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// Moves the cursor to the next CR or LF (or the end of the data).
void skip_to_line_end(LineBuffer& b, std::FILE* stream);
// Optional blanks, then one or more CR/LF: true, with the cursor after
// them, when the cursor stood at a line end; false (the cursor after the
// blanks) when it did not.
bool skip_line_end(LineBuffer& b, std::FILE* stream);
// The first CR or LF at or after the cursor, refilling once; null when the
// line does not end within the buffer.
char* find_line_end(LineBuffer& b, std::FILE* stream);
