// The bytes at which scans of a logfile line stop: one flag per byte value.
// NUL, CR and LF always stop a scan; an item adds its separator while it
// scans and takes it away again afterwards. Each reader's buffer has one.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The first NUL, CR, LF, `first` or `second` from `p` (the separator twice,
// or space and tab): the stop of a field's scan, found 16 bytes at a time
// where the processor can. Such a scan reads up to 15 bytes past the stop,
// which the line buffer's spare bytes allow for.
inline char* scan_to_field_end(char* p, uint8_t first, uint8_t second) {
#if defined(__SSE2__)
  const __m128i nul = _mm_setzero_si128();
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i a = _mm_set1_epi8(static_cast<char>(first));
  const __m128i b = _mm_set1_epi8(static_cast<char>(second));
  for (;; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, cr));
    __m128i separators = _mm_or_si128(_mm_cmpeq_epi8(bytes, a), _mm_cmpeq_epi8(bytes, b));
    int mask = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(ends, _mm_cmpeq_epi8(bytes, lf)), separators));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#else
  for (;; ++p) {
    auto byte = static_cast<uint8_t>(*p);
    if (always_stops(byte) || byte == first || byte == second) return p;
  }
#endif
}
