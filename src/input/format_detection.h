// A logfile's format told by the look of its first line, for the %x item
// with digit 0 or 1.
#pragma once

#include <cstddef>

// The line under inspection, ended by a NUL where its line end was; `after`
// is the byte after that line end, `data_end` the end of what is buffered.
struct FirstLine {
  const char* text;
  std::size_t length;
  const char* after;
  const char* data_end;
};

// The name of the built-in format the line is in, with the debug line that
// says so; null when it cannot be told (with the warning, where there is
// one, that says why).
const char* detect_format(const FirstLine& line);

// Whether a file beginning with these bytes may be in a format that its own
// header lines define (a W3, WebSTAR or Netscape header), which is never
// cut: the check that planning needs, before any line is read.
bool may_begin_with_header(const char* start, std::size_t length);
