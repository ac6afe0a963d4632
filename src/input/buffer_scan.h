// Scanning helpers shared by the routines that read the line buffer: every
// scan ends on a sentinel written at the end of the data, and a scan that
// reaches it refills the buffer once, unless the line already fills it.
#pragma once

#include <cstddef>
#include <cstdio>

#include "base/ascii.h"
#include "input/line_fields.h"
#include "input/line_reader.h"

inline bool line_fills_buffer() { return g_line.line_start == g_line.buf_start; }

// A position that survives a refill, which moves the line to the buffer's start.
inline std::ptrdiff_t line_offset(const char* p) { return p - g_line.line_start; }
inline char* at_line_offset(std::ptrdiff_t offset) { return g_line.line_start + offset; }

// Skips from `p` the bytes for which `skip` holds; `sentinel` must fail it.
template <typename Skip>
char* skip_bytes(std::FILE* stream, char* p, char sentinel, Skip&& skip) {
  *g_line.data_end = sentinel;
  while (skip(*p)) ++p;
  if (p != g_line.data_end || line_fills_buffer()) return p;
  std::ptrdiff_t at = line_offset(p);
  buffer_refill(stream);
  p = at_line_offset(at);
  *g_line.data_end = sentinel;
  while (skip(*p)) ++p;
  return p;
}

inline bool is_line_end(char c) { return c == '\r' || c == '\n'; }
