// Compressed data in a logfile that no UNCOMPRESS rule reads: told by the
// magic bytes of the three usual kinds, with the rule that would read it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "records/logfile_entry.h"

// The longest start that compressed_start_of looks at.
inline constexpr std::size_t kCompressedStartBytes = 10;

// Which kind of compressed data `head`, the first bytes of a file, begins
// with.
CompressedStart compressed_start_of(std::string_view head);

// The same for the file open on `fd`, read from its first byte without
// moving the descriptor; nothing for what cannot be read so (a pipe).
CompressedStart compressed_start_of_file(int fd);

// "gzip", "bzip2" or "xz".
const char* compressed_kind_name(CompressedStart kind);

// The UNCOMPRESS line that would read the file named `name` (as it was
// opened) of that kind, such as: UNCOMPRESS *.gz "gzip -dc". Empty when no
// rule can read the name (one with wildcards of its own).
std::string uncompress_rule_for(std::string_view name, CompressedStart kind);
