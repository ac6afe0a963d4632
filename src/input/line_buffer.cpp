#include "input/line_buffer.h"

#include <algorithm>
#include <cstring>

#include "base/mem_pool.h"
#include "input/gzip_reader.h"
#include "input/stop_table.h"
#include "platform/byte_range.h"
#include "platform/decompressor_pipes.h"

char* line_buffer = nullptr;
LineBuffer g_line;

namespace {

constexpr std::ptrdiff_t kRefillMargin = 30;

// ---------------------------------------------------------------- reads

// A plain stream is read straight into the window, in pieces of nearly a
// whole buffer: a staging block in between would save few system calls and
// cost a copy of every byte. A gzip file inflated in-process comes in the
// reader's blocks, which are copied out.
struct StreamState {
  std::FILE* stream = nullptr;   // the stream last read
  const char* block = nullptr;   // an inflated block being handed out
  std::size_t begin = 0;
  std::size_t end = 0;
  bool at_end = false;           // it gave nothing more: it is not read again
  bool gave_data = false;        // it gave a byte at least
};

StreamState current;

// A stream without a descriptor of its own goes through stdio, but for a
// chunk's byte range, which is read by position straight into the buffer.
std::size_t read_raw(std::FILE* stream, char* to, std::size_t n) {
  int fd = fileno(stream);
  if (platform::ByteRange* range = fd < 0 ? platform::byte_range_of(stream) : nullptr) {
    long got = platform::read_byte_range(*range, to, n);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  if (fd < 0) return std::fread(to, 1, n, stream);
  long got = platform::read_input(fd, to, n);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

// Whoever closes the stream may ask whether it was read to its end.
void mark_stream_end(std::FILE* stream) {
  if (fileno(stream) < 0) return;
  int c = std::fgetc(stream);
  if (c != EOF) std::ungetc(c, stream);
}

// Up to `n` bytes of the stream at `to`; 0 at its end.
std::size_t read_piece(std::FILE* stream, char* to, std::size_t n) {
  if (current.begin == current.end) {
    current.begin = current.end = 0;
    if (!take_inflated_block(stream, current.block, current.end)) {
      std::size_t got = read_raw(stream, to, n);
      if (got == 0) mark_stream_end(stream);
      return got;
    }
    if (current.end == 0) return 0;
  }
  std::size_t take = std::min(n, current.end - current.begin);
  std::memcpy(to, current.block + current.begin, take);
  current.begin += take;
  return take;
}

// Copies up to `n` bytes of `stream` to `to`; fewer only at its end. A pipe
// gives what it holds at each read, so the reads go on until `n` are in.
std::size_t read_stream(std::FILE* stream, char* to, std::size_t n) {
  if (stream != current.stream) {
    forget_stream();
    current.stream = stream;
  }
  std::size_t got = 0;
  while (got < n && !current.at_end) {
    std::size_t piece = read_piece(stream, to + got, n - got);
    current.at_end = piece == 0;
    current.gave_data = current.gave_data || piece > 0;
    got += piece;
  }
  return got;
}

}  // namespace

void forget_stream() { current = StreamState{}; }

bool stream_gave_data(std::FILE* stream) { return current.stream == stream && current.gave_data; }

void line_buffer_reset() {
  g_line = LineBuffer{};
  forget_stream();
}

// ---------------------------------------------------------------- the window

void init_line_buffer() {
  if (line_buffer == nullptr) line_buffer = static_cast<char*>(xalloc(kLineBufferSize + kLineBufferSpare));
}

int buffer_fill(std::FILE* stream, char* at, std::size_t n) {
  if (g_line.cursor == nullptr) {
    forget_stream();
    g_line.buf_start = line_buffer;
  }
  std::size_t got = n > 0 ? read_stream(stream, at, n) : 0;
  g_line.data_end = at + got;
  g_line.refill_mark = g_line.data_end - std::min(kRefillMargin, g_line.data_end - g_line.buf_start);
  return got == 0 ? -1 : 0;
}

void buffer_end_at(char* at) {
  g_line.data_end = at;
  g_line.refill_mark = at - std::min(kRefillMargin, at - g_line.buf_start);
  current.at_end = true;
}

void buffer_refill(std::FILE* stream) {
  std::ptrdiff_t shift = g_line.line_start - g_line.buf_start;
  std::size_t kept = static_cast<std::size_t>(g_line.data_end - g_line.line_start);
  if (shift > 0) std::memmove(g_line.buf_start, g_line.line_start, kept);
  g_line.cursor -= shift;
  g_line.line_start = g_line.buf_start;
  ++g_line.refills;
  buffer_fill(stream, g_line.buf_start + kept, kLineBufferSize - kept);
}

// ---------------------------------------------------------------- scans

void skip_to_line_end(std::FILE* stream) {
  if (g_line.cursor == nullptr) return;
  g_stop_table.stops[0] = 0;
  g_line.cursor = skip_bytes(stream, g_line.cursor, '\n', [](char c) { return !stops_at(c); });
  g_stop_table.stops[0] = 1;
}

bool skip_line_end(std::FILE* stream) {
  if (g_line.cursor == nullptr) return false;
  *g_line.data_end = 'a';
  char c = *g_line.cursor;
  if (c != '\n' && c != ' ' && c != '\r' && c != '\t') return false;
  char* p = skip_bytes(stream, g_line.cursor, 'a', is_blank);
  g_line.cursor = p;
  if (*p != '\n' && *p != '\r') return false;
  g_line.cursor = skip_bytes(stream, p, 'a', is_line_end);
  return true;
}

char* find_line_end(std::FILE* stream) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    *g_line.data_end = '\n';
    g_line.data_end[1] = '\0';
    char* p = g_line.cursor;
    while (!is_line_end(*p)) ++p;
    if (p != g_line.data_end) return p;
    if (attempt == 0) buffer_refill(stream);
  }
  return nullptr;
}
