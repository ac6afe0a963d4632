// One declared logfile or cache file, with its formats and read statistics.
#pragma once

#include <cstdint>

#include "records/date_codes.h"
#include "records/log_format.h"

inline constexpr int kLineCounters = 12;

// Counter positions in LogfileEntry::counts and the run totals.
enum LineCounter : int {
  kUnwantedLines = 0,
  kNoStatus, kNoStatus7,
  kInformational, kInformational7,
  kSuccessful, kSuccessful7,
  kRedirected, kRedirected7,
  kFailed, kFailed7,
  kCorruptLines,
};

// The compressed data that a logfile read as plain text begins with, told
// by its magic bytes: read so, its lines can only be corrupt.
enum class CompressedStart : uint8_t { kNone, kGzip, kBzip2, kXz };

struct LogfileEntry {
  char* name = nullptr;  // "-" or "stdin" for standard input
  FormatList* formats = nullptr;
  DateCode earliest = kNoUpperBound;
  DateCode latest = 0;
  uint32_t counts[kLineCounters] = {};
  double bytes = 0;
  double bytes7 = 0;
  char* prefix = nullptr;
  uint32_t prefix_len = 0;
  int32_t vhost_pos = -1;  // offset of "%v" in prefix, or -1
  int32_t time_offset = 0;
  uint8_t is_pipe = 0;
  CompressedStart compressed_start = CompressedStart::kNone;
  LogfileEntry* next = nullptr;
};
