#include "process/search_query.h"

#include <cstring>

#include "base/ascii.h"
#include "platform/text_search.h"

#include "process/decision_cache.h"
#include "process/wildcard.h"

namespace {

constexpr uint8_t kWhite = 1;
constexpr uint8_t kAlnum = 2;
constexpr uint8_t kBreaksWord = 4;     // always becomes a space
constexpr uint8_t kEndsMinusWord = 8;  // a '-' before it is no leading minus
constexpr uint8_t kMinusOrDot = 16;

struct CharClasses {
  uint8_t flags[256] = {};
  constexpr CharClasses() {
    const unsigned char white[] = {' ', '\t', '\n', '\v', '\f', '\r'};
    for (unsigned char c : white) flags[c] |= kWhite | kBreaksWord | kEndsMinusWord;
    for (int c = '0'; c <= '9'; ++c) flags[c] |= kAlnum;
    for (int c = 'a'; c <= 'z'; ++c) flags[c] |= kAlnum;
    for (int c = 'A'; c <= 'Z'; ++c) flags[c] |= kAlnum;
    const unsigned char breaking[] = {'+', '"', ',', ';', '(', ')'};
    for (unsigned char c : breaking) flags[c] |= kBreaksWord | kEndsMinusWord;
    flags[static_cast<unsigned char>('-')] |= kEndsMinusWord | kMinusOrDot;
    flags[static_cast<unsigned char>('.')] |= kEndsMinusWord | kMinusOrDot;
    flags[0] |= kEndsMinusWord;
  }
};
constexpr CharClasses kClasses;

// What the one-pass cleaning must look at twice: a byte that breaks a
// word, a minus, a dot.
constexpr uint8_t kPunctuation = kBreaksWord | kMinusOrDot;

// Bytes as they are, and with A-Z lowered.
struct ByteMap {
  uint8_t bytes[256] = {};
  constexpr explicit ByteMap(bool lower) {
    for (int c = 0; c < 256; ++c) bytes[c] = static_cast<uint8_t>(lower && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
};
constexpr ByteMap kSameBytes(false);
constexpr ByteMap kLowerBytes(true);

bool has(char c, uint8_t flag) { return (kClasses.flags[static_cast<unsigned char>(c)] & flag) != 0; }

bool always_decoded(int value) { return value == '%' || value == '&' || value == '=' || value == '?'; }

// The value of the argument `arg` at a boundary of the query string that
// starts after `query` (the '?' position), or null when it does not occur.
bool find_argument(char* query, const char* arg, char*& start, char*& end) {
  for (char* at = query; at != nullptr; at = std::strchr(at + 1, '&')) {
    // The name compared as it is walked: an argument's name is a few bytes,
    // and most boundaries differ at the first.
    const char* wanted = arg;
    char* name = at + 1;
    while (*wanted != '\0' && *name == *wanted) {
      ++wanted;
      ++name;
    }
    if (*wanted != '\0' || *name != '=') continue;
    start = name + 1;
    end = platform::char_or_end(start, '&');
    return true;
  }
  return false;
}

// The engine rules whose address pattern matches one referrer address, in
// list order. Logs hold few distinct addresses, so the wildcards are tried
// once per address rather than once per line.
EngineMatches matching_rules(const char* address, const char* address_end, const PairEntry* rules) {
  EngineMatches matches;
  for (const PairEntry* rule = rules; rule != nullptr; rule = rule->next) {
    if (!wildmatch_range(address, address_end, rule->first)) continue;
    if (matches.count < EngineMatches::kMaxRules) matches.rules[matches.count] = rule;
    if (matches.count <= EngineMatches::kMaxRules) ++matches.count;
  }
  return matches;
}

// Whether `rule`'s argument occurs, which makes the rule decide; an empty
// value means no words.
bool argument_of(char* query, const PairEntry& rule, char*& start, char*& end) {
  if (!find_argument(query, rule.second, start, end)) return false;
  if (start == end) start = nullptr;
  return true;
}

// The first rule (of those whose address matches) whose argument occurs
// decides, as in search_query_cutter.
bool first_argument(char* query, const PairEntry* const* rules, uint8_t count, char*& start, char*& end) {
  for (uint8_t i = 0; i < count; ++i) {
    if (argument_of(query, *rules[i], start, end)) return true;
  }
  return false;
}

}  // namespace

void find_search_words(char*& start, char*& end, char* referrer, const PairEntry* rules, EngineRuleCache& known_rules,
                       char* query) {
  start = nullptr;
  if (query == nullptr) query = std::strchr(referrer, '?');
  if (query == nullptr || query[1] == '\0') return;
  known_rules.bind(rules);
  auto length = static_cast<std::size_t>(query - referrer);
  uint64_t hash = hash_name(referrer, length);
  const EngineMatches* known = known_rules.find(referrer, length, hash);
  EngineMatches found;
  if (known == nullptr) {
    found = matching_rules(referrer, query, rules);
    known_rules.store(referrer, length, hash, found);
    known = &found;
  }
  if (known->count > EngineMatches::kMaxRules) {
    search_query_cutter(start, end, referrer, rules);
    return;
  }
  *query = '\0';
  first_argument(query, known->rules, known->count, start, end);
  *query = '?';
}

void search_query_cutter(char*& start, char*& end, char* referrer, const PairEntry* rules) {
  if (start != nullptr) {
    start = nullptr;
    return;
  }
  char* query = std::strchr(referrer, '?');
  if (query == nullptr || query[1] == '\0') return;
  // The engine patterns see the address without its query string; the NUL
  // over the '?' ends it for the argument search as well.
  *query = '\0';
  for (const PairEntry* rule = rules; rule != nullptr; rule = rule->next) {
    if (wildmatch_range(referrer, query, rule->first) && argument_of(query, *rule, start, end)) break;
  }
  *query = '?';
}

void decode_search_escapes(char* text, uint8_t floor, bool multibyte) {
  if (!multibyte) {
    for (char* p = text; *p != '\0'; ++p) {
      if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    }
  }
  char* out = text;
  for (const char* in = text; *in != '\0';) {
    int value = in[0] == '%' ? hex_pair_value(in + 1) : -1;
    if (value >= 0 && ((floor != 0 && value >= floor) || always_decoded(value))) {
      *out++ = static_cast<char>(value);
      in += 3;
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
}

bool clean_search_query(char* text, uint8_t floor, bool multibyte) {
  decode_search_escapes(text, floor, multibyte);
  for (char* p = text; *p != '\0'; ++p) {
    char c = *p;
    if (c == '-') {
      bool starts_word = p == text || p[-1] == ' ';
      if (!starts_word || has(p[1], kEndsMinusWord)) *p = ' ';
    } else if (c == '.') {
      if (p == text || !has(p[-1], kAlnum) || !has(p[1], kAlnum)) *p = ' ';
    } else if (has(c, kBreaksWord)) {
      *p = ' ';
    }
  }

  // Single spaces between words, none at either end.
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    if (*in == ' ' && (out == text || out[-1] == ' ')) continue;
    *out++ = *in;
  }
  if (out > text && out[-1] == ' ') --out;
  *out = '\0';
  return out != text;
}

std::size_t clean_search_words(char* out, const char* words, std::size_t length, uint8_t floor, bool multibyte) {
  if (std::memchr(words, '%', length) != nullptr || std::memchr(words, '\0', length) != nullptr) {
    std::memmove(out, words, length);
    out[length] = '\0';
    return clean_search_query(out, floor, multibyte) ? std::strlen(out) : 0;
  }
  return clean_plain_search_words(out, words, length, multibyte);
}

std::size_t clean_plain_search_words(char* out, const char* words, std::size_t length, bool multibyte) {
  // With no escape to decode, the three passes of clean_search_query are
  // one: each byte is folded, turned into a space or kept by what the
  // byte before it became and what the byte after it is, and a space is
  // written only after a byte that is none. No byte is written before it
  // is read, so `out` may be where the words stand.
  const uint8_t* fold = multibyte ? kSameBytes.bytes : kLowerBytes.bytes;
  char* const text = out;
  // The byte before as the punctuation rules left it; before the first, a
  // space, which starts a word and is no letter.
  char before = ' ';
  for (std::size_t i = 0; i < length; ++i) {
    char c = static_cast<char>(fold[static_cast<unsigned char>(words[i])]);
    uint8_t flags = kClasses.flags[static_cast<unsigned char>(c)];
    if ((flags & kPunctuation) != 0) {
      char next = i + 1 < length ? words[i + 1] : '\0';
      if (c == '-') {
        if (before != ' ' || has(next, kEndsMinusWord)) c = ' ';
      } else if (c == '.') {
        if (!has(before, kAlnum) || !has(next, kAlnum)) c = ' ';
      } else {
        c = ' ';
      }
    }
    before = c;
    if (c == ' ' && (out == text || out[-1] == ' ')) continue;
    *out++ = c;
  }
  if (out > text && out[-1] == ' ') --out;
  *out = '\0';
  return static_cast<std::size_t>(out - text);
}
