#include "process/include_list.h"

#include <cstring>
#include <new>
#include <string>

#include "base/ascii.h"
#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "config/arg_messages.h"
#include "config/arg_pieces.h"
#include "process/decision_cache.h"
#include "process/pattern_match.h"
#include "process/regex.h"

namespace {

constexpr std::size_t kErrorTextSize = 256;
constexpr const char* kPagesWord = "pages";

bool is_pages_entry(const IncludeEntry& entry) {
  return (entry.type == kIncludeWildcard || entry.type == kExcludeWildcard) &&
         std::strcmp(entry.pattern, kPagesWord) == 0;
}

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
  if (strip_dot && !text.empty() && text.front() == '.') text.erase(0, 1);
  if (strip_slash && !text.empty() && text.back() == '/') text.pop_back();
  const char* piece = text.c_str();
  std::size_t prefix = regex_prefix_length(piece);
  if (prefix != 0) {
    add_regex_piece(list, keyword, piece, prefix, include, arg_count);
    return;
  }
  const char* stored = same_word(piece, kPagesWord) ? kPagesWord : piece;
  push_entry(list, stored, nullptr, include ? kIncludeWildcard : kExcludeWildcard);
}

bool decides(const IncludeEntry& entry, const char* start, const char* end, bool page, bool* included) {
  if (is_pages_entry(entry)) {
    if (!page) return false;
  } else if (!pattern_match_range(start, end, entry.pattern, entry.regex)) {
    return false;
  }
  *included = entry.type > 0;
  return true;
}

// Whether a file (the part before its query) is a page, per distinct file.
// The page list is frozen once the settings are finalised; another list
// clears what was remembered for the old one.
DecisionCache<bool, 2048, 120> g_file_pages;
const IncludeEntry* g_file_pages_list = nullptr;

bool is_included_range(const char* start, const char* end, bool page, const IncludeEntry* list) {
  if (list == nullptr) return true;
  const IncludeEntry* last = list;
  for (const IncludeEntry* entry = list; entry != nullptr; entry = entry->next) {
    bool included = false;
    if (decides(*entry, start, end, page, &included)) return included;
    last = entry;
  }
  return last->type < 1;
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
  if (std::strchr(arg1, ',') == nullptr || regex_prefix_length(arg1) != 0) {
    add_piece(list, keyword, arg1, include, strip_dot, strip_slash, arg_count);
    return;
  }
  int pieces = for_each_comma_piece(arg1, [&](char* piece) {
    add_piece(list, keyword, piece, include, strip_dot, strip_slash, arg_count);
  });
  if (pieces == 0) bad_arg(keyword, kStyleNormal, arg1, nullptr, arg_count);
}

bool is_included(const char* name, bool page, const IncludeEntry* list) {
  return is_included_range(name, name + std::strlen(name), page, list);
}

bool is_page(const char* name, const IncludeEntry* page_list, ItemKind kind) {
  if (kind == kReferrerItem) return true;
  if (kind != kFileItem) return false;
  const char* query = std::strchr(name, '?');
  const char* end = query != nullptr ? query : name + std::strlen(name);
  return is_included_range(name, end, false, page_list);
}

bool is_file_page(const char* name, const IncludeEntry* page_list) {
  if (page_list != g_file_pages_list) {
    g_file_pages.clear();
    g_file_pages_list = page_list;
  }
  const char* query = std::strchr(name, '?');
  auto length = query != nullptr ? static_cast<std::size_t>(query - name) : std::strlen(name);
  uint64_t hash = hash_name(name, length);
  if (const bool* known = g_file_pages.find(name, length, hash)) return *known;
  bool page = is_included_range(name, name + length, false, page_list);
  g_file_pages.store(name, length, hash, page);
  return page;
}

void forget_file_pages() {
  g_file_pages.clear();
  g_file_pages_list = nullptr;
}

bool list_reads_pages(const IncludeEntry* list) {
  for (const IncludeEntry* entry = list; entry != nullptr; entry = entry->next) {
    if (is_pages_entry(*entry)) return true;
  }
  return false;
}

void fold_text_before_query(char* text) {
  for (char* c = text; *c != '\0' && *c != '?'; ++c) *c = to_lower(*c);
}

void refold_regex(const char* pattern, CompiledRegex** regex) {
  std::size_t prefix = regex_prefix_length(pattern);
  if (prefix == 0 || regex_prefix_is_caseless(prefix)) return;
  char error[kErrorTextSize];
  CompiledRegex* caseless = regex_compile(pattern + prefix, true, error, sizeof error);
  // The same text compiled once already; should the caseless form fail, the
  // case-sensitive one is still a working expression.
  if (caseless == nullptr) return;
  regex_free(*regex);
  *regex = caseless;
}

void fold_list_case(IncludeEntry* list) {
  for (IncludeEntry* entry = list; entry != nullptr; entry = entry->next) {
    if (entry->regex != nullptr)
      refold_regex(entry->pattern, &entry->regex);
    else
      fold_text_before_query(entry->pattern);
  }
}
