// Search terms: the query argument a search engine's address carries, found
// by the SEARCHENGINE rules, and cleaned into the term a line counts under.
#pragma once

#include <cstddef>
#include <cstdint>

#include "process/decision_cache.h"
#include "records/settings.h"

// The cutter of the search-query items. On the first call (start null) sets
// [start, end) around the search words of `referrer`, or leaves start null
// when there are none; on a later call sets start to null (one level only).
// The first rule, in list order, whose pattern matches the address without
// its query string and whose argument occurs decides; among its arguments
// the first occurrence wins, and an empty value means no words. The
// referrer is left as it came; the caller may then write a NUL at end.
void search_query_cutter(char*& start, char*& end, char* referrer, const PairEntry* rules);

// The rules of a list whose address pattern matches one address, in list
// order.
struct EngineMatches {
  static constexpr uint8_t kMaxRules = 4;
  uint8_t count = 0;  // more than kMaxRules: too many to keep, try every rule
  const PairEntry* rules[kMaxRules] = {};
};
// The matching rules per distinct address, for the SEARCHENGINE list, which
// no longer changes once the settings are finalised; a different list
// makes the cache forget what it knew of the old one.
using EngineRuleCache = DecisionCache<EngineMatches, 256, 96>;

// The first call of search_query_cutter, for the one rule list of the line
// path: the rules whose address pattern matches are worked out once per
// distinct address and remembered in `known_rules`. `query`, when given,
// is the referrer's first '?', already found.
void find_search_words(char*& start, char*& end, char* referrer, const PairEntry* rules, EngineRuleCache& known_rules,
                       char* query = nullptr);

// In place: lower case unless `multibyte`, then %XX decoded when the value
// is at least `floor` (a floor of 0 decodes none of these) or is one of
// '%', '&', '=', '?'. A decoded '%' is not decoded again.
void decode_search_escapes(char* text, uint8_t floor, bool multibyte);

// Decodes, turns query punctuation into spaces (keeping a leading minus on a
// word and a dot inside one) and leaves single spaces between words.
// False when nothing is left.
bool clean_search_query(char* text, uint8_t floor, bool multibyte);

// clean_search_query of the `length` bytes at `words`, written to `out`
// (the words themselves, or a buffer that starts before them or apart
// from them, with room for length + 1 bytes): one pass when they hold no
// escape and no NUL, else copied and cleaned by clean_search_query. The
// length of the term, 0 when nothing is left.
std::size_t clean_search_words(char* out, const char* words, std::size_t length, uint8_t floor, bool multibyte);
