// One name against one list pattern: a compiled expression when the entry
// has one, its wildcard text otherwise.
#pragma once

struct CompiledRegex;
class RegexMatch;

// `vector` (kMatchVectorSize integers, or null) receives the captures.
bool pattern_match(const char* name, const char* pattern, const CompiledRegex* regex, int* vector, RegexMatch& match);

// The same for [start, end), without captures.
bool pattern_match_range(const char* start, const char* end, const char* pattern, const CompiledRegex* regex,
                         RegexMatch& match);
