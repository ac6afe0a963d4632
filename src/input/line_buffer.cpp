#include "input/line_buffer.h"

#include <algorithm>
#include <cstring>

#include "base/mem_pool.h"
#include "input/gzip_reader.h"
#include "input/stop_table.h"
#include "platform/decompressor_pipes.h"

char* line_buffer = nullptr;
LineBuffer g_line;

namespace {

constexpr std::ptrdiff_t kRefillMargin = 30;

// ---------------------------------------------------------------- block reads

// A logfile is read in large blocks, whatever the size of the pieces the
// window asks for, so that a file costs few system calls.
constexpr std::size_t kBlockSize = 256 * 1024;

struct ReadAhead {
  std::FILE* stream = nullptr;
  char* block = nullptr;       // where a file read directly lands
  const char* data = nullptr;  // the block handed out: that one, or an inflated one
  std::size_t begin = 0;
  std::size_t end = 0;
  bool at_end = false;
  bool gave_data = false;
};

ReadAhead ahead;

// A stream without a descriptor of its own (one in memory) goes through stdio.
std::size_t read_raw(std::FILE* stream, char* to, std::size_t n) {
  int fd = fileno(stream);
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

bool read_ahead(std::FILE* stream) {
  ahead.begin = 0;
  if (!take_inflated_block(stream, ahead.data, ahead.end)) {
    if (ahead.block == nullptr) ahead.block = static_cast<char*>(xalloc(kBlockSize));
    ahead.data = ahead.block;
    ahead.end = read_raw(stream, ahead.block, kBlockSize);
    if (ahead.end == 0) mark_stream_end(stream);
  }
  if (ahead.end > 0) {
    ahead.gave_data = true;
    return true;
  }
  ahead.at_end = true;
  return false;
}

// Copies up to `n` bytes of `stream` to `to`; fewer only at its end.
std::size_t read_blocks(std::FILE* stream, char* to, std::size_t n) {
  if (stream != ahead.stream) {
    forget_blocks();
    ahead.stream = stream;
  }
  std::size_t got = 0;
  while (got < n) {
    if (ahead.begin == ahead.end && (ahead.at_end || !read_ahead(stream))) break;
    std::size_t take = std::min(n - got, ahead.end - ahead.begin);
    std::memcpy(to + got, ahead.data + ahead.begin, take);
    ahead.begin += take;
    got += take;
  }
  return got;
}

}  // namespace

void forget_blocks() {
  ahead.stream = nullptr;
  ahead.begin = ahead.end = 0;
  ahead.at_end = false;
  ahead.gave_data = false;
}

bool stream_gave_data(std::FILE* stream) { return ahead.stream == stream && ahead.gave_data; }

void line_buffer_reset() {
  g_line = LineBuffer{};
  forget_blocks();
}

// ---------------------------------------------------------------- the window

void init_line_buffer() {
  if (line_buffer == nullptr) line_buffer = static_cast<char*>(xalloc(kLineBufferSize + kLineBufferSpare));
}

int buffer_fill(std::FILE* stream, char* at, std::size_t n) {
  if (g_line.cursor == nullptr) {
    forget_blocks();
    g_line.buf_start = line_buffer;
  }
  std::size_t got = n > 0 ? read_blocks(stream, at, n) : 0;
  g_line.data_end = at + got;
  g_line.refill_mark = g_line.data_end - std::min(kRefillMargin, g_line.data_end - g_line.buf_start);
  return got == 0 ? -1 : 0;
}

void buffer_refill(std::FILE* stream) {
  std::ptrdiff_t shift = g_line.line_start - g_line.buf_start;
  std::size_t kept = static_cast<std::size_t>(g_line.data_end - g_line.line_start);
  if (shift > 0) std::memmove(g_line.buf_start, g_line.line_start, kept);
  g_line.cursor -= shift;
  g_line.line_start = g_line.buf_start;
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
