// What a worker hands over for one piece of the logfiles (a chunk, or a
// whole logfile read ahead), and how the main process takes it: the
// piece's counts, its lines, the messages it would have written and the
// (listed item, target) pairs it counted, as bytes through the worker's
// pipe.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/diagnostics.h"
#include "records/settings.h"

// Bytes kept in order, the newest few in memory and the rest in an unnamed
// temporary file, written there a memory's worth at a time: the messages
// of a piece (DEBUG C on a logfile of corrupt lines gives as many bytes as
// the logfile) never all sit in memory, in the worker that keeps them or in
// the main process that takes them.
class ByteSpool {
 public:
  static constexpr std::size_t kInMemory = 64 * 1024;

  // The memory part is set aside at once, so that keeping bytes never
  // allocates: a worker out of memory can still keep its fatal error.
  ByteSpool();
  ~ByteSpool();
  ByteSpool(const ByteSpool&) = delete;
  ByteSpool& operator=(const ByteSpool&) = delete;

  // False when the file could not be made or written; the bytes are then
  // not all kept.
  bool add(const char* data, std::size_t n);
  uint64_t size() const { return memory_.size() + in_file_; }
  bool whole() const { return !failed_; }
  void empty_out();
  // Copies `n` bytes from `offset`; false past the end or when the file
  // cannot be read.
  bool copy_out(uint64_t offset, char* to, std::size_t n) const;

 private:
  // Appends `n` bytes to the file part.
  bool spill(const char* data, std::size_t n);

  std::string memory_;
  int fd_ = -1;
  uint64_t in_file_ = 0;
  bool failed_ = false;
};

// The messages a worker keeps while it reads a piece, each with the number
// of the piece's lines read before it.
class ChunkMessages {
 public:
  void keep(MessageKind kind, char letter, int number, std::string_view text, uint64_t lines_before);
  void start_over();
  uint32_t count() const { return count_; }
  const ByteSpool& bytes() const { return bytes_; }

 private:
  ByteSpool bytes_;
  uint32_t count_ = 0;
};

// Bytes that go with a result, which the caller gives a meaning.
using ResultTag = std::array<char, 4>;

// Sends the result of a piece read by this worker through `fd`: `tag`,
// the entry's counts and times, `lines`, the kept messages and, with
// `pairs`, the counts of SearchAssoc and FailAssoc kept apart
// (what this piece alone added). With `pairs` and `formats_read`, also the
// entry's formats as the piece left them: a logfile read whole from its
// start may have had them replaced by its header lines or its first line.
// A piece that a fatal error ended sends no pairs. The pairs go to `fd` as
// the maps are walked, nothing of them made whole in memory, so sending
// allocates nothing. False when the result could not be sent whole.
bool send_chunk_result(int fd, ResultTag tag, const LogfileEntry& entry, uint64_t lines, const ChunkMessages& messages,
                       bool pairs, bool formats_read = false);

// A result as the main process has received it, before taking it. Its
// messages and pairs are spooled: the pairs of half a large logfile are
// megabytes, which stay in a file rather than in memory until they are
// checked whole and taken.
struct ReceivedResult {
  ResultTag tag{};
  std::string head;
  ByteSpool messages;
  ByteSpool pairs;
  std::string formats;  // empty: the entry's formats stand as they were
};

// Reads one result from `fd`; false when the bytes end early or cannot be
// kept.
bool receive_chunk_result(int fd, ReceivedResult& result);

// In the main process: gives the piece's messages with the progress lines
// due between them, as one process reading the piece would have, and adds
// its counts to the entry's and its pairs to the maps, and gives the entry
// the formats that the piece left it with. False, and nothing taken, when
// the result is not whole or does not fit the maps.
bool take_chunk_result(const ReceivedResult& result, LogfileEntry& entry);
