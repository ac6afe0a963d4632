/*
 * Presents a slice of an open file as a read-only stdio stream that fetches its bytes by absolute
 * offset. open_byte_range allocates a cursor, the stream passes it to read_range at each refill,
 * and closing the stream frees it through close_range. The descriptor is borrowed from the source
 * stream, which must therefore stay open for as long as the slice is read.
 */
#include "platform/byte_range.h"

#include <algorithm>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

namespace {

constexpr std::size_t kRangeBuffer = 256 * 1024;

struct ByteRange {
  int fd;
  uint64_t position;
  uint64_t end;
};

ssize_t read_range(void* cookie, char* to, std::size_t n) {
  auto* range = static_cast<ByteRange*>(cookie);
  if (range->position >= range->end) return 0;
  // With position 90, end 100 and n 4096, the request shrinks to 10 bytes, and the next call
  // returns 0 as end of file.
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

std::FILE* open_byte_range(std::FILE* stream, uint64_t begin, uint64_t end) {
  int fd = fileno(stream);
  if (fd < 0) return nullptr;
  auto* range = new (std::nothrow) ByteRange{fd, begin, end};
  if (range == nullptr) return nullptr;
  cookie_io_functions_t io = {read_range, nullptr, nullptr, close_range};
  std::FILE* ranged = fopencookie(range, "r", io);
  if (ranged == nullptr) {
    // No stream took the cursor over, so close_range will not run for it.
    delete range;
    return nullptr;
  }
  // Stdio reads a stream of this kind through its own buffer whatever the
  // size asked for: a large one keeps the reads few.
  std::setvbuf(ranged, nullptr, _IOFBF, kRangeBuffer);
  return ranged;
}

}  // namespace platform
