// Aliases: names rewritten by the first matching wildcard or REGEXP:/REGEXPI:
// pattern, through a template that may insert what the pattern captured.
#pragma once

#include <cstddef>
#include <cstdint>

struct CompiledRegex;
class RegexMatch;

// One piece of a template: literal text (each "$$" already one '$'), then
// the capture whose start offset sits in slot `capture` of the match vector,
// or nothing when `capture` is -1.
struct SubstSegment {
  char* text = nullptr;
  int8_t capture = -1;
  SubstSegment* next = nullptr;
};

struct AliasEntry {
  char* from = nullptr;  // as written, with any REGEXP:/REGEXPI: prefix
  CompiledRegex* regex = nullptr;
  SubstSegment* to = nullptr;
  uint8_t is_regex = 0;
  AliasEntry* next = nullptr;
};

// The names rewritten live in buffers of 32768 bytes; a rewrite is refused
// when the name before it and its result together pass this many characters.
inline constexpr std::size_t kAliasLengthLimit = 32766;

// Rewrites `name` (a buffer of at least kAliasLengthLimit + 2 bytes) in place
// with the first alias whose pattern matches it; later aliases are never
// tried. Returns whether a rewrite was made.
bool alias_apply(char* name, const AliasEntry* list, RegexMatch& match);

// As fold_list_case for each pattern; with `fold_templates`, the template
// texts are lower-cased up to their first '?' as well.
void fold_alias_case(AliasEntry* list, bool fold_templates);
