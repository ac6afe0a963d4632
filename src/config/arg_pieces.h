// Reading the arguments of the list commands: how many were given, and the
// pieces of a comma-separated list.
#pragma once

#include <cstring>
#include <string>

// The number of arguments of a command: as counted on the line (3 meaning
// more than two), or, for the defaults and internal calls, as passed.
inline int given_args(const char* arg1, const char* arg2, int arg_count) {
  if (arg_count >= 0) return arg_count;
  return arg1 == nullptr ? 0 : (arg2 == nullptr ? 1 : 2);
}

// Calls `use` with each non-empty comma-separated piece of `text`, as a
// NUL-terminated copy it may change; returns how many pieces there were, so
// that a text made only of commas shows as 0.
template <typename Use>
int for_each_comma_piece(const char* text, Use&& use) {
  int pieces = 0;
  std::string piece;
  for (const char* start = text;; ++start) {
    const char* end = std::strchr(start, ',');
    std::size_t length = end != nullptr ? static_cast<std::size_t>(end - start) : std::strlen(start);
    if (length > 0) {
      piece.assign(start, length);
      use(piece.data());
      ++pieces;
    }
    if (end == nullptr) return pieces;
    start = end;
  }
}
