// Regular expressions of include, exclude and alias patterns, on the 8-bit
// library. Every expression is compiled once while the configuration is read;
// matching reuses one result block, so the per-line path allocates nothing.
#pragma once

#include <cstddef>

struct CompiledRegex;

// A match vector: 15 (start, end) pairs of byte offsets, end exclusive,
// -1 for a group that took no part in the match.
inline constexpr int kMatchPairs = 15;
inline constexpr int kMatchVectorSize = 2 * kMatchPairs;

// "REGEXP:" (7) or "REGEXPI:" (8), in any case, at the start of `text`;
// 0 when it begins with neither.
std::size_t regex_prefix_length(const char* text);
inline bool regex_prefix_is_caseless(std::size_t prefix_length) { return prefix_length == 8; }

// Dot matches every byte; `caseless` adds case-insensitive matching. Null on
// failure, with the library's own description of the fault in `error`.
CompiledRegex* regex_compile(const char* pattern, bool caseless, char* error, std::size_t error_size);
void regex_free(CompiledRegex* regex);

int regex_capture_count(const CompiledRegex* regex);

// Unanchored search of [subject, subject + length) from its start. With a
// vector of kMatchVectorSize integers, fills pair 0 with the whole match and
// pair n with group n.
// The room a match works in, one reader's own: a reader matches one name
// at a time, so one serves all its expressions.
class RegexMatch {
 public:
  RegexMatch();
  ~RegexMatch();
  RegexMatch(const RegexMatch&) = delete;
  RegexMatch& operator=(const RegexMatch&) = delete;
  void* data() const { return data_; }

 private:
  void* data_;
};

bool regex_search(const CompiledRegex* regex, const char* subject, std::size_t length, int* vector,
                  RegexMatch& match);
