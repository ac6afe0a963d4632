/*
 * Makes stdio streams over part of an open file, each with its own position and end in place of
 * the descriptor's offset. Stdio and direct readers both go through read_byte_range and advance
 * the same position, so bytes stdio has buffered are not given again to a direct reader. Closing a
 * stream frees its range.
 */
#include "platform/byte_range.h"

#include <algorithm>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

// `fd` is borrowed from the source stream, which must stay open while the range is read.
struct ByteRange {
  int fd;
  uint64_t position;
  uint64_t end;
  std::FILE* stream;
  ByteRange* next;  // the open ranges, newest first
};

namespace {

// A worker or the main process has one or two open at a time.
ByteRange* open_ranges = nullptr;

ssize_t read_range(void* cookie, char* to, std::size_t n) { return read_byte_range(*static_cast<ByteRange*>(cookie), to, n); }

int close_range(void* cookie) {
  auto* range = static_cast<ByteRange*>(cookie);
  // Unlinked before it is freed, so that byte_range_of never walks into a dead range.
  for (ByteRange** link = &open_ranges; *link != nullptr; link = &(*link)->next) {
    if (*link == range) {
      *link = range->next;
      break;
    }
  }
  delete range;
  return 0;
}

}  // namespace

int64_t regular_stream_size(std::FILE* stream) {
  if (stream == nullptr) return -1;
  int fd = fileno(stream);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<int64_t>(info.st_size);
}

std::FILE* open_byte_range(std::FILE* stream, uint64_t begin, uint64_t end, ByteRange*& range) {
  int fd = fileno(stream);
  if (fd < 0) return nullptr;
  range = new (std::nothrow) ByteRange{fd, begin, end, nullptr, nullptr};
  if (range == nullptr) return nullptr;
  cookie_io_functions_t io = {read_range, nullptr, nullptr, close_range};
  std::FILE* ranged = fopencookie(range, "r", io);
  if (ranged == nullptr) {
    delete range;
    range = nullptr;
    return nullptr;
  }
  range->stream = ranged;
  range->next = open_ranges;
  open_ranges = range;
  return ranged;
}

std::FILE* open_byte_range(std::FILE* stream, uint64_t begin, uint64_t end) {
  ByteRange* range = nullptr;
  return open_byte_range(stream, begin, end, range);
}

ByteRange* byte_range_of(std::FILE* stream) {
  for (ByteRange* range = open_ranges; range != nullptr; range = range->next) {
    if (range->stream == stream) return range;
  }
  return nullptr;
}

long read_byte_range(ByteRange& range, char* to, std::size_t n) {
  if (range.position >= range.end) return 0;
  // At position 90 with end 100, a request for 64 becomes 10; the check above keeps the unsigned
  // subtraction from wrapping.
  n = static_cast<std::size_t>(std::min<uint64_t>(n, range.end - range.position));
  long got = read_at(range.fd, to, n, range.position);
  if (got > 0) range.position += static_cast<uint64_t>(got);
  return got;
}

uint64_t byte_range_position(const ByteRange& range) { return range.position; }

// An end of 80 at position 90 becomes 90, and the next read gives 0.
void set_byte_range_end(ByteRange& range, uint64_t end) { range.end = std::max(end, range.position); }

}  // namespace platform
