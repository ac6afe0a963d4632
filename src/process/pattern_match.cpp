/*
 * Picks the matcher for a name: a non-null `regex` decides alone and `pattern` then goes unread.
 */
#include "process/pattern_match.h"

#include <cstring>

#include "process/regex.h"
#include "process/wildcard.h"

bool pattern_match(const char* name, const char* pattern, const CompiledRegex* regex, int* vector) {
  if (regex != nullptr) return regex_search(regex, name, std::strlen(name), vector);
  return wildmatch(name, pattern, vector);
}

bool pattern_match_range(const char* start, const char* end, const char* pattern, const CompiledRegex* regex) {
  // `end` must not precede `start`, or the cast turns the negative difference into a huge length.
  if (regex != nullptr) return regex_search(regex, start, static_cast<std::size_t>(end - start), nullptr);
  return wildmatch_range(start, end, pattern);
}
