/*
 * Decides whether a name is counted by walking a linked list of patterns until one matches, and
 * builds the page test on the same walk. is_file_page puts a cache keyed by the path in front of
 * that walk. The folding functions rewrite a list's patterns in place, so they have to run before
 * names are matched or answers cached.
 */
#include "process/include_list.h"

#include <cstring>

#include "base/ascii.h"
#include "process/pattern_match.h"
#include "process/regex.h"

namespace {

constexpr std::size_t kErrorTextSize = 256;

bool is_pages_entry(const IncludeEntry& entry) {
  return (entry.type == kIncludeWildcard || entry.type == kExcludeWildcard) &&
         std::strcmp(entry.pattern, kPagesWord) == 0;
}

bool decides(const IncludeEntry& entry, const char* start, const char* end, bool page, bool* included,
             RegexMatch& match) {
  // The word is never tried as a pattern, so with `page` false the entry does not match even a
  // name spelled "pages".
  if (is_pages_entry(entry)) {
    if (!page) return false;
  } else if (!pattern_match_range(start, end, entry.pattern, entry.regex, match)) {
    return false;
  }
  *included = entry.type > 0;
  return true;
}

bool is_included_range(const char* start, const char* end, bool page, const IncludeEntry* list, RegexMatch& match) {
  if (list == nullptr) return true;
  const IncludeEntry* last = list;
  for (const IncludeEntry* entry = list; entry != nullptr; entry = entry->next) {
    bool included = false;
    if (decides(*entry, start, end, page, &included, match)) return included;
    last = entry;
  }
  // `last` is now the tail of the list, which holds the first command given. A lone exclude
  // therefore lets unmatched names in, and a lone include keeps them out.
  return last->type < 1;
}
}  // namespace

bool is_included(const char* name, bool page, const IncludeEntry* list, RegexMatch& match) {
  return is_included_range(name, name + std::strlen(name), page, list, match);
}

bool is_page(const char* name, const IncludeEntry* page_list, ItemKind kind, RegexMatch& match) {
  if (kind == kReferrerItem) return true;
  if (kind != kFileItem) return false;
  const char* query = std::strchr(name, '?');
  const char* end = query != nullptr ? query : name + std::strlen(name);
  // `page` is false here, so a "pages" entry in the page list cannot make the test depend on its
  // own answer.
  return is_included_range(name, end, false, page_list, match);
}

bool is_file_page(const char* name, const IncludeEntry* page_list, FilePageCache& known_pages, RegexMatch& match) {
  // Binding has to come before the lookup. It compares only the list's address, so entries changed
  // in place would leave old answers standing.
  known_pages.bind(page_list);
  const char* query = std::strchr(name, '?');
  // The key stops at the '?', so "/a?x=1" and "/a?x=2" share one answer.
  auto length = query != nullptr ? static_cast<std::size_t>(query - name) : std::strlen(name);
  uint64_t hash = hash_name(name, length);
  if (const bool* known = known_pages.find(name, length, hash)) return *known;
  bool page = is_included_range(name, name + length, false, page_list, match);
  known_pages.store(name, length, hash, page);
  return page;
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
  // A prefix length of zero means there is no expression to compile again.
  if (prefix == 0 || regex_prefix_is_caseless(prefix)) return;
  char error[kErrorTextSize];
  CompiledRegex* caseless = regex_compile(pattern + prefix, true, error, sizeof error);
  // The same text compiled once already; should the caseless form fail, the
  // case-sensitive one is still a working expression.
  if (caseless == nullptr) return;
  // The old expression is freed only once its replacement exists, so the entry always holds a
  // usable one.
  regex_free(*regex);
  *regex = caseless;
}

void fold_list_case(IncludeEntry* list) {
  for (IncludeEntry* entry = list; entry != nullptr; entry = entry->next) {
    // Expressions are recompiled because lowering their text could change the meaning, as \S and
    // \s differ.
    if (entry->regex != nullptr)
      refold_regex(entry->pattern, &entry->regex);
    else
      fold_text_before_query(entry->pattern);
  }
}
