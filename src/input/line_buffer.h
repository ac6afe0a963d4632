// The one line buffer of the run: its storage, which every line reader
// shares (configuration, auxiliary and cache files, logfiles), and the
// window of a logfile over it: filling and refilling straight from the
// stream, and the scans that end on a sentinel written at the end of the
// data. A scan that reaches the sentinel refills the buffer once, unless
// the line already fills it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/ascii.h"

inline constexpr int kLineBufferSize = 32768;
// Bytes after the buffer that may be written (the sentinel) or read (the
// logfile scans look at up to 32 bytes at a time).
inline constexpr int kLineBufferSpare = 64;
// Longest text a line reader stores: the buffer less its terminating NUL.
inline constexpr int kMaxLineText = kLineBufferSize - 1;

// kLineBufferSize bytes plus kLineBufferSpare, from init_line_buffer on.
extern char* line_buffer;
void init_line_buffer();

// A window of the input over the storage. The byte at data_end is always
// writable: scans stop on a sentinel there.
struct LineBuffer {
  char* buf_start = nullptr;
  char* data_end = nullptr;
  char* refill_mark = nullptr;  // data_end - 30
  char* line_start = nullptr;   // every format attempt starts here
  char* cursor = nullptr;       // null: nothing read yet from this file
  uint32_t refills = 0;         // counts every refill, so a reader sees one happen
};

extern LineBuffer g_line;

// Reads up to `n` bytes of the stream to `at` in the line buffer; the data
// then ends after them. -1 when nothing was read, else 0. With the cursor
// still null (nothing read from this stream yet) it starts afresh. Once the
// stream has ended it is not read again, and its own end-of-file indicator
// is set, as if it had been read to its end through stdio.
int buffer_fill(std::FILE* stream, char* at, std::size_t n);
// Moves the current line to the start of the buffer and fills the rest.
void buffer_refill(std::FILE* stream);
// The data of the stream being read ends at `at` (at or after the cursor,
// within the data): what the buffer holds after it is dropped and the
// stream is not read again, as if the stream had ended there.
void buffer_end_at(char* at);
// Forgets the end of the stream last read: the next fill starts a new one.
void forget_stream();
// Whether `stream`, the stream being read, has given any byte so far.
bool stream_gave_data(std::FILE* stream);
// Nothing read yet: the window and the stream as at start-up. Tests run many
// logfiles in one process and start from here.
void line_buffer_reset();

inline bool line_fills_buffer() { return g_line.line_start == g_line.buf_start; }
// Fewer bytes than the buffer holds: the stream has nothing more to give.
inline bool buffer_short() { return g_line.data_end - g_line.buf_start < kLineBufferSize; }

// A position that survives a refill, which moves the line to the buffer's start.
inline std::ptrdiff_t line_offset(const char* p) { return p - g_line.line_start; }
inline char* at_line_offset(std::ptrdiff_t offset) { return g_line.line_start + offset; }

// Skips from `p` the bytes for which `skip` holds; `sentinel` must fail it.
template <typename Skip>
char* skip_bytes(std::FILE* stream, char* p, char sentinel, Skip&& skip) {
  *g_line.data_end = sentinel;
  while (skip(*p)) ++p;
  if (p != g_line.data_end || line_fills_buffer()) return p;
  std::ptrdiff_t at = line_offset(p);
  buffer_refill(stream);
  p = at_line_offset(at);
  *g_line.data_end = sentinel;
  while (skip(*p)) ++p;
  return p;
}

inline bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// Moves the cursor to the next CR or LF (or the end of the data).
void skip_to_line_end(std::FILE* stream);
// Optional blanks, then one or more CR/LF: true, with the cursor after
// them, when the cursor stood at a line end; false (the cursor after the
// blanks) when it did not.
bool skip_line_end(std::FILE* stream);
// The first CR or LF at or after the cursor, refilling once; null when the
// line does not end within the buffer.
char* find_line_end(std::FILE* stream);
