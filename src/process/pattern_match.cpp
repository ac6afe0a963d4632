/*
 * Picks the matcher by whether `regex` is null: `pattern` goes unread when it is set, `match` when
 * it is not.
 */
#include "process/pattern_match.h"

#include <cstring>

#include "process/regex.h"
#include "process/wildcard.h"

bool pattern_match(const char* name, const char* pattern, const CompiledRegex* regex, int* vector, RegexMatch& match) {
  if (regex != nullptr) return regex_search(regex, name, std::strlen(name), vector, match);
  return wildmatch(name, pattern, vector);
}

bool pattern_match_range(const char* start, const char* end, const char* pattern, const CompiledRegex* regex,
                         RegexMatch& match) {
  // The length comes from the two pointers, so no NUL is needed at `end`.
  if (regex != nullptr) return regex_search(regex, start, static_cast<std::size_t>(end - start), nullptr, match);
  return wildmatch_range(start, end, pattern);
}
