/*
 * Turns the argument of an include or exclude command into entries of an include list. include_add
 * checks the argument count and splits at commas, add_piece trims each piece, and the piece is
 * stored as a wildcard or compiled as a regular expression. A refused expression adds no entry.
 */
#include "config/include_commands.h"

#include <cstring>
#include <new>
#include <string>

#include "base/ascii.h"
#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "config/arg_messages.h"
#include "config/arg_pieces.h"
#include "process/regex.h"

namespace {

constexpr std::size_t kErrorTextSize = 256;

void push_entry(IncludeEntry** list, const char* pattern, CompiledRegex* regex, int8_t type) {
  auto* entry = new (xalloc(sizeof(IncludeEntry))) IncludeEntry{};
  entry->pattern = xstrdup(pattern);
  entry->regex = regex;
  entry->type = type;
  entry->next = *list;
  *list = entry;
}

void add_regex_piece(IncludeEntry** list, const char* keyword, const char* piece, std::size_t prefix, bool include,
                     int arg_count) {
  char error[kErrorTextSize];
  // Only the text after the prefix is compiled, and the prefix decides about case. The entry below
  // stores the whole piece.
  CompiledRegex* regex = regex_compile(piece + prefix, regex_prefix_is_caseless(prefix), error, sizeof error);
  if (regex == nullptr) {
    bad_arg(keyword, kStyleNoHelp, piece, nullptr, arg_count);
    warning('C', kStyleContinuation, "  (%s in regular expression)", error);
    return;
  }
  push_entry(list, piece, regex, include ? kIncludeRegex : kExcludeRegex);
}

void add_piece(IncludeEntry** list, const char* keyword, const char* argument, bool include, bool strip_dot,
               bool strip_slash, int arg_count) {
  std::string text = argument;
  // Trimming works on a copy, at most one character at each end: ".com" becomes "com" and "/a/"
  // becomes "/a". It comes before the prefix test, so expressions are trimmed too.
  if (strip_dot && !text.empty() && text.front() == '.') text.erase(0, 1);
  if (strip_slash && !text.empty() && text.back() == '/') text.pop_back();
  const char* piece = text.c_str();
  std::size_t prefix = regex_prefix_length(piece);
  if (prefix != 0) {
    add_regex_piece(list, keyword, piece, prefix, include, arg_count);
    return;
  }
  // A piece that same_word accepts is stored in one fixed spelling, so later code can compare it
  // exactly.
  const char* stored = same_word(piece, kPagesWord) ? kPagesWord : piece;
  push_entry(list, stored, nullptr, include ? kIncludeWildcard : kExcludeWildcard);
}

}  // namespace

void include_add(IncludeEntry** list, const char* keyword, char* arg1, char* arg2, int arg_count, bool include,
                 bool strip_dot, bool strip_slash) {
  int given = given_args(arg1, arg2, arg_count);
  if (given == 0) {
    too_few_args(keyword, arg1, arg_count);
    return;
  }
  if (given >= 2) too_many_args(keyword, arg1, arg2, arg_count);
  // A comma can be part of an expression, as in a{1,3}, so expressions are not split.
  if (std::strchr(arg1, ',') == nullptr || regex_prefix_length(arg1) != 0) {
    add_piece(list, keyword, arg1, include, strip_dot, strip_slash, arg_count);
    return;
  }
  int pieces = for_each_comma_piece(arg1, [&](char* piece) {
    add_piece(list, keyword, piece, include, strip_dot, strip_slash, arg_count);
  });
  if (pieces == 0) bad_arg(keyword, kStyleNormal, arg1, nullptr, arg_count);
}
