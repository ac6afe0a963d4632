// Include and exclude lists: ordered wildcard or REGEXP:/REGEXPI: patterns
// deciding which names are counted, and the page test built on them.
#pragma once

#include <cstdint>

#include "process/decision_cache.h"
#include "records/settings.h"

struct CompiledRegex;
class RegexMatch;

// Half the type, rounded toward zero, tells an expression from a wildcard;
// its sign tells include from exclude.
enum IncludeType : int8_t {
  kExcludeRegex = -2,
  kExcludeWildcard = -1,
  kIncludeWildcard = 1,
  kIncludeRegex = 2,
};

// The word that, in a file list, stands for every page.
inline constexpr const char* kPagesWord = "pages";

struct IncludeEntry {
  char* pattern = nullptr;  // as stored, with any REGEXP:/REGEXPI: prefix
  CompiledRegex* regex = nullptr;
  int8_t type = kIncludeWildcard;
  IncludeEntry* next = nullptr;
};

// The most recent command that matches decides; a name nothing matches is
// included exactly when the first command was an exclude. With `page` set,
// the word "pages" matches the name. An empty list includes everything.
bool is_included(const char* name, bool page, const IncludeEntry* list, RegexMatch& match);

// Referrers are always pages; a file is one when the part before any '?'
// passes the page list; nothing else is.
bool is_page(const char* name, const IncludeEntry* page_list, ItemKind kind, RegexMatch& match);
// is_page for a logged file, remembered per distinct file (the part before
// its query) for one page list: another list makes the cache forget what
// it knew of the old one.
using FilePageCache = DecisionCache<bool, 1024, 96>;
bool is_file_page(const char* name, const IncludeEntry* page_list, FilePageCache& known_pages, RegexMatch& match);
// Whether the word "pages" stands in the list, so that it reads the page test.
bool list_reads_pages(const IncludeEntry* list);

// Names are folded to lower case before they are matched, so the patterns
// are folded once as well: wildcards up to their first '?', REGEXP:
// expressions compiled again caseless.
void fold_list_case(IncludeEntry* list);

// Shared with the alias lists: lower-cases `text` up to its first '?'.
void fold_text_before_query(char* text);
// Compiles the expression after a REGEXP: prefix again, caseless, in place
// of `*regex`; anything else is left alone.
void refold_regex(const char* pattern, CompiledRegex** regex);
