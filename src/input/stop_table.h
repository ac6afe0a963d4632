// The bytes at which scans of a logfile line stop: one flag per byte value.
// NUL, CR and LF always stop a scan; an item adds its separator while it
// scans and takes it away again afterwards. Each reader's buffer has one.
#pragma once

#include <cstdint>

#include "input/field_scans.h"

inline bool always_stops(uint8_t byte) { return byte == '\0' || byte == '\r' || byte == '\n'; }

struct StopTable {
  uint8_t stops[256] = {};
  StopTable() {
    stops[static_cast<uint8_t>('\0')] = 1;
    stops[static_cast<uint8_t>('\r')] = 1;
    stops[static_cast<uint8_t>('\n')] = 1;
  }
};

inline void stop_at(StopTable& table, uint8_t byte) { table.stops[byte] = 1; }
inline void stop_no_longer_at(StopTable& table, uint8_t byte) {
  if (!always_stops(byte)) table.stops[byte] = 0;
}
inline bool stops_at(const StopTable& table, char byte) { return table.stops[static_cast<uint8_t>(byte)] != 0; }

// The first byte from `p` whose flag is set; the caller has put a stopping
// sentinel at the end of the data. Unrolled, but each byte is looked at
// only once the one before it did not stop the scan, so nothing past the
// sentinel is read.
inline char* scan_to_stop(const StopTable& table, char* p) {
  const uint8_t* stops = table.stops;
  for (;; p += 4) {
    if (stops[static_cast<uint8_t>(p[0])]) return p;
    if (stops[static_cast<uint8_t>(p[1])]) return p + 1;
    if (stops[static_cast<uint8_t>(p[2])]) return p + 2;
    if (stops[static_cast<uint8_t>(p[3])]) return p + 3;
  }
}

// The scan of a field whose stops are NUL, CR, LF, `first` and `second`
// (the separator twice, or space and tab), 16 bytes at a time where the
// processor can. It looks at those bytes, not at the table, so the table
// need not hold the separator. Such a scan reads up to 15 bytes past the
// stop, which the line buffer's spare bytes allow for.
inline char* scan_to_field_end(char* p, uint8_t first, uint8_t second) {
  return NativeScan::to_field_end(p, first, second);
}
