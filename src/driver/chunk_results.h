// What a worker hands over for one chunk of a logfile, and how the main
// process takes it: the chunk's counts, its lines, the messages it would
// have written and the (listed item, target) pairs it counted, as bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/diagnostics.h"
#include "records/settings.h"

// The messages a worker keeps while it reads a chunk, each with the number
// of the chunk's lines read before it.
class ChunkMessages {
 public:
  void keep(MessageKind kind, char letter, int number, std::string_view text, uint64_t lines_before);
  void clear();
  const std::string& bytes() const { return bytes_; }
  uint32_t count() const { return count_; }

 private:
  std::string bytes_;
  uint32_t count_ = 0;
};

// The result of a chunk read by this worker: the entry's counts and times,
// `lines`, the kept messages, and the counts of SearchAssoc and FailAssoc
// kept apart (what this chunk alone added).
std::string chunk_result(const LogfileEntry& entry, uint64_t lines, const ChunkMessages& messages);

// In the main process: gives the chunk's messages with the progress lines
// due between them, as one process reading the chunk would have, and adds
// its counts to the entry's and its pairs to the maps. False, and nothing
// taken, when the bytes are not one whole result that fits the maps.
bool take_chunk_result(const std::string& bytes, LogfileEntry& entry);
