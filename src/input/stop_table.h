// The bytes at which scans of a logfile line stop: one flag per byte value.
// NUL, CR and LF always stop a scan; an item adds its separator while it
// scans and takes it away again afterwards.
#pragma once

#include <cstdint>

struct StopTable {
  uint8_t stops[256];
};

extern StopTable g_stop_table;

inline bool always_stops(uint8_t byte) { return byte == '\0' || byte == '\r' || byte == '\n'; }

inline void stop_at(uint8_t byte) { g_stop_table.stops[byte] = 1; }

inline void stop_no_longer_at(uint8_t byte) {
  if (!always_stops(byte)) g_stop_table.stops[byte] = 0;
}

inline bool stops_at(char byte) { return g_stop_table.stops[static_cast<uint8_t>(byte)] != 0; }

// The first byte from `p` whose flag is set; the caller has put a stopping
// sentinel at the end of the data.
inline char* scan_to_stop(char* p) {
  while (!stops_at(*p)) ++p;
  return p;
}
