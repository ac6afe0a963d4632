#include "input/line_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "input/gzip_reader.h"
#include "input/stop_table.h"
#include "platform/byte_range.h"
#include "platform/decompressor_pipes.h"

namespace {

constexpr std::ptrdiff_t kRefillMargin = 30;

// ---------------------------------------------------------------- reads

// A stream without a descriptor of its own goes through stdio, but for a
// chunk's byte range, which is read by position straight into the buffer.
// A failed read ends the stream as its end would, and is kept for the
// reader to say.
std::size_t read_raw(StreamState& current, std::FILE* stream, char* to, std::size_t n) {
  if (current.read_error != 0) return 0;
  int fd = fileno(stream);
  long got = 0;
  if (platform::ByteRange* range = fd < 0 ? platform::byte_range_of(stream) : nullptr) {
    got = platform::read_byte_range(*range, to, n);
  } else if (fd < 0) {
    errno = 0;
    std::size_t taken = std::fread(to, 1, n, stream);
    if (std::ferror(stream)) current.read_error = errno != 0 ? errno : EIO;
    return taken;
  } else {
    got = platform::read_input(fd, to, n);
  }
  if (got < 0) current.read_error = errno != 0 ? errno : EIO;
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

// Whoever closes the stream may ask whether it was read to its end.
void mark_stream_end(std::FILE* stream) {
  if (fileno(stream) < 0) return;
  int c = std::fgetc(stream);
  if (c != EOF) std::ungetc(c, stream);
}

// Up to `n` bytes of the stream at `to`; 0 at its end.
std::size_t read_piece(StreamState& current, std::FILE* stream, char* to, std::size_t n) {
  if (current.begin == current.end) {
    current.begin = current.end = 0;
    if (!take_inflated_block(stream, current.block, current.end)) {
      std::size_t got = read_raw(current, stream, to, n);
      // After a failed read the stream is not at its end, and must not be
      // read again.
      if (got == 0 && current.read_error == 0) mark_stream_end(stream);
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
std::size_t read_stream(StreamState& current, std::FILE* stream, char* to, std::size_t n) {
  if (stream != current.stream) {
    current = StreamState{};
    current.stream = stream;
  }
  std::size_t got = 0;
  while (got < n && !current.at_end) {
    std::size_t piece = read_piece(current, stream, to + got, n - got);
    current.at_end = piece == 0;
    current.gave_data = current.gave_data || piece > 0;
    got += piece;
  }
  return got;
}

}  // namespace

// ---------------------------------------------------------------- the window

int buffer_fill(LineBuffer& b, std::FILE* stream, char* at, std::size_t n) {
  if (b.cursor == nullptr) {
    b.source = StreamState{};
    b.buf_start = b.storage;
  }
  std::size_t got = n > 0 ? read_stream(b.source, stream, at, n) : 0;
  b.data_end = at + got;
  b.refill_mark = b.data_end - std::min(kRefillMargin, b.data_end - b.buf_start);
  return got == 0 ? -1 : 0;
}

void buffer_end_at(LineBuffer& b, char* at) {
  b.data_end = at;
  b.refill_mark = at - std::min(kRefillMargin, at - b.buf_start);
  b.source.at_end = true;
}

void buffer_refill(LineBuffer& b, std::FILE* stream) {
  std::ptrdiff_t shift = b.line_start - b.buf_start;
  std::size_t kept = static_cast<std::size_t>(b.data_end - b.line_start);
  if (shift > 0) std::memmove(b.buf_start, b.line_start, kept);
  b.cursor -= shift;
  b.line_start = b.buf_start;
  ++b.refills;
  buffer_fill(b, stream, b.buf_start + kept, kLineBufferSize - kept);
}

// ---------------------------------------------------------------- scans

void skip_to_line_end(LineBuffer& b, std::FILE* stream) {
  if (b.cursor == nullptr) return;
  // A NUL inside the line does not end it.
  b.stops.stops[0] = 0;
  const StopTable& stops = b.stops;
  b.cursor = skip_bytes(b, stream, b.cursor, '\n', [&stops](char c) { return !stops_at(stops, c); });
  b.stops.stops[0] = 1;
}

bool skip_line_end(LineBuffer& b, std::FILE* stream) {
  if (b.cursor == nullptr) return false;
  *b.data_end = 'a';
  char* p = b.cursor;
  if (is_blank(*p)) {
    p = skip_bytes(b, stream, p, 'a', is_blank);
    b.cursor = p;
  }
  if (!is_line_end(*p)) return false;
  b.cursor = skip_bytes(b, stream, p, 'a', is_line_end);
  return true;
}

char* find_line_end(LineBuffer& b, std::FILE* stream) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    *b.data_end = '\n';
    b.data_end[1] = '\0';
    char* p = b.cursor;
    while (!is_line_end(*p)) ++p;
    if (p != b.data_end) return p;
    if (attempt == 0) buffer_refill(b, stream);
  }
  return nullptr;
}
