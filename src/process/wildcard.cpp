#include "process/wildcard.h"

#include <cstddef>
#include <cstring>

#include "process/regex.h"

namespace {

// Where the pairs go: one per run of stars, while room is left.
struct CaptureSink {
  int* next;
  int slots;

  void record(std::ptrdiff_t start, std::ptrdiff_t end) {
    if (slots <= 0) return;
    next[0] = static_cast<int>(start);
    next[1] = static_cast<int>(end);
    next += 2;
    slots -= 2;
  }
};

bool byte_fits(char pattern_char, char text_char) { return pattern_char == '?' || pattern_char == text_char; }

// The fixed piece of pattern [segment, segment + length) lies wholly in the
// text at `at`.
bool segment_fits(const char* text, std::size_t text_length, std::size_t at, const char* segment,
                  std::size_t length) {
  if (text_length - at < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (!byte_fits(segment[i], text[at + i])) return false;
  }
  return true;
}

// Each run of stars is settled in turn, starting at `s` with the pattern at
// the run. The fixed tail after the last run is matched from the end of the
// text first, so a pattern whose tail cannot match fails at once.
//
// A run between two others could be tried at every later start as well, but
// a later start only leaves less room for the rest, so where the next fixed
// piece first fits decides the match; trying the others would only make a
// pattern with many stars take time that grows with a power of the length.
bool match_from_first_star(const char* text, std::size_t length, const char* p, std::size_t s, CaptureSink sink) {
  const char* pattern_end = p + std::strlen(p);
  for (;;) {
    const char* first_run = p;
    // The text's end and the pattern's end always agree; the tail starts just before them.
    std::ptrdiff_t es = static_cast<std::ptrdiff_t>(length) - 1;
    const char* ep = pattern_end - 1;
    while (es >= static_cast<std::ptrdiff_t>(s) && *ep != '*' && byte_fits(*ep, text[es])) {
      --es;
      --ep;
    }
    std::ptrdiff_t start = static_cast<std::ptrdiff_t>(s);
    if (ep == first_run) {
      sink.record(start, es + 1);
      return true;
    }
    if (*ep != '*') return false;
    const char* run_end = first_run;
    while (run_end < ep && run_end[1] == '*') ++run_end;
    if (run_end == ep) {
      sink.record(start, es + 1);
      return true;
    }
    if (es < start) return false;
    const char* segment = run_end + 1;
    std::size_t segment_length = std::strcspn(segment, "*");
    std::size_t r = s;
    while (r < length && !segment_fits(text, length, r, segment, segment_length)) ++r;
    if (r >= length) return false;
    sink.record(start, static_cast<std::ptrdiff_t>(r));
    s = r + segment_length;
    p = segment + segment_length;
  }
}

bool wild_match(const char* text, std::size_t length, const char* pattern, int* vector) {
  std::size_t s = 0;
  const char* p = pattern;
  while (*p != '*' && *p != '\0' && s < length && byte_fits(*p, text[s])) {
    ++p;
    ++s;
  }
  if (*p != '*') return *p == '\0' && s == length;
  CaptureSink sink{vector, vector != nullptr ? kMatchVectorSize : 0};
  return match_from_first_star(text, length, p, s, sink);
}

}  // namespace

bool wildmatch(const char* text, const char* pattern, int* vector) {
  return wild_match(text, std::strlen(text), pattern, vector);
}

bool wildmatch_range(const char* start, const char* end, const char* pattern) {
  return wild_match(start, static_cast<std::size_t>(end - start), pattern, nullptr);
}
