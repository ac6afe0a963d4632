// Gzip files read in-process. An UNCOMPRESS rule whose command is one of the
// plain gzip forms is not run for a file that starts with the gzip magic
// bytes: a reader thread inflates the file instead and hands the line buffer
// the uncompressed data through a small ring of blocks, so that inflating and
// parsing overlap. One file is inflated at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// How the compressed data ended, for the warning given on closing.
enum class GzipFault : uint8_t {
  kNone,
  kTruncated,        // the file ends inside a member
  kCorrupt,          // a header or the deflate data that cannot be read
  kChecksum,         // a member whose data does not match its trailer
  kTrailingGarbage,  // bytes after the last member that start no member
  kReadError,
};

struct GzipEnd {
  bool reached_end = false;  // every block up to the end (or the fault) was taken
  GzipFault fault = GzipFault::kNone;
};

// Whether `command` is "gzip -dc", "gzip -cd", "gzip -d -c", "gunzip -c" or
// "zcat" (blanks between and around the words as they come).
bool is_plain_gzip_command(const char* command);

// Starts inflating the file open as `stream` (from its first byte) when
// `command` is a plain gzip form and the file starts with the gzip magic
// bytes; otherwise, or when no thread can be started, false and nothing is
// started. The stream stays the caller's, to close after stop_inflating.
bool start_inflating(std::FILE* stream, const char* command);

// Whether `stream` is the one being inflated.
bool is_inflating(const std::FILE* stream);

// The next block of `stream`'s uncompressed data, which stays valid until
// the next call or stop_inflating; `size` is 0 once the data has ended (at
// the end or at a fault). False, leaving both alone, when `stream` is not
// being inflated.
bool take_inflated_block(const std::FILE* stream, const char*& data, std::size_t& size);

// Stops the reader thread of `stream` (which may be anywhere in the file)
// and says how the data ended.
GzipEnd stop_inflating(const std::FILE* stream);

// The reason given after "Problems uncompressing", as a continuation line.
const char* gzip_fault_reason(GzipFault fault);
