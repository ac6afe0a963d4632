#include "platform/byte_range.h"

#include <algorithm>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

struct ByteRange {
  int fd;
  uint64_t position;
  uint64_t end;
};

namespace {

ssize_t read_range(void* cookie, char* to, std::size_t n) {
  auto* range = static_cast<ByteRange*>(cookie);
  if (range->position >= range->end) return 0;
  n = static_cast<std::size_t>(std::min<uint64_t>(n, range->end - range->position));
  long got = read_at(range->fd, to, n, range->position);
  if (got > 0) range->position += static_cast<uint64_t>(got);
  return got;
}

int close_range(void* cookie) {
  delete static_cast<ByteRange*>(cookie);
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
  range = new (std::nothrow) ByteRange{fd, begin, end};
  if (range == nullptr) return nullptr;
  cookie_io_functions_t io = {read_range, nullptr, nullptr, close_range};
  std::FILE* ranged = fopencookie(range, "r", io);
  if (ranged == nullptr) {
    delete range;
    range = nullptr;
    return nullptr;
  }
  // Unbuffered, a read of the line buffer's size goes to the file as one
  // read of that size, and the position is what the reader has taken.
  std::setvbuf(ranged, nullptr, _IONBF, 0);
  return ranged;
}

std::FILE* open_byte_range(std::FILE* stream, uint64_t begin, uint64_t end) {
  ByteRange* range = nullptr;
  return open_byte_range(stream, begin, end, range);
}

uint64_t byte_range_position(const ByteRange& range) { return range.position; }

void set_byte_range_end(ByteRange& range, uint64_t end) { range.end = std::max(end, range.position); }

}  // namespace platform
