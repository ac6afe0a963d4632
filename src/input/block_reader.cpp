/*
 * Serves small reads from one static 256 KiB block that read_ahead refills with the system call
 * read, past the stream's own stdio buffer. The state belongs to one stream at a time and is
 * recognised by its pointer. A later stream may get the same address, so forget_blocks has to be
 * called between the two.
 */
#include "input/block_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "base/mem_pool.h"

namespace {

constexpr std::size_t kBlockSize = 256 * 1024;

struct ReadAhead {
  std::FILE* stream = nullptr;
  char* block = nullptr;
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
  for (;;) {
    ssize_t got = read(fd, to, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    // A read broken off by a signal is tried again; any other error counts as the end of the
    // stream.
    if (errno != EINTR) return 0;
  }
}

// Whoever closes the stream may ask whether it was read to its end.
void mark_stream_end(std::FILE* stream) {
  if (fileno(stream) < 0) return;
  // read leaves the stdio indicators alone, so one fgetc makes stdio notice the end. A byte that
  // turns up after all is pushed back.
  int c = std::fgetc(stream);
  if (c != EOF) std::ungetc(c, stream);
}

bool read_ahead(std::FILE* stream) {
  if (ahead.block == nullptr) ahead.block = static_cast<char*>(xalloc(kBlockSize));
  ahead.begin = 0;
  ahead.end = read_raw(stream, ahead.block, kBlockSize);
  if (ahead.end > 0) {
    ahead.gave_data = true;
    return true;
  }
  ahead.at_end = true;
  mark_stream_end(stream);
  return false;
}

}  // namespace

std::size_t read_blocks(std::FILE* stream, char* to, std::size_t n) {
  if (stream != ahead.stream) {
    forget_blocks();
    ahead.stream = stream;
  }
  std::size_t got = 0;
  while (got < n) {
    // at_end is remembered, so a finished stream is not read again.
    if (ahead.begin == ahead.end && (ahead.at_end || !read_ahead(stream))) break;
    std::size_t take = std::min(n - got, ahead.end - ahead.begin);
    std::memcpy(to + got, ahead.block + ahead.begin, take);
    ahead.begin += take;
    got += take;
  }
  return got;
}

void forget_blocks() {
  ahead.stream = nullptr;
  ahead.begin = ahead.end = 0;
  ahead.at_end = false;
  ahead.gave_data = false;
}

bool stream_gave_data(std::FILE* stream) { return ahead.stream == stream && ahead.gave_data; }
