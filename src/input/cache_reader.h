// Cache files written earlier by quorix: request totals, five-minute time
// totals, item totals and range tables, added to the entry, the day buckets,
// the item tables and the range tables. Every problem is a warning; what
// was added before it stays added.
#pragma once

#include <cstdio>

#include "input/line_buffer.h"
#include "records/settings.h"

// Reads the cache file through `buffer`, which it leaves as it found it
// only in that nothing of the next file is read yet.
void cache_read(Settings& s, LineBuffer& buffer, std::FILE* stream, LogfileEntry& entry);

// Adds to the first bin whose bound is not below `value` (or the catch-all
// bin) and widens its dates to `date`.
void range_add(NumericBin* table, double value, const uint32_t counts[4], const double bytes[2], DateCode date);
