// The names a line hands to the lists and the maps, each worked out once
// per distinct value: a logfile repeats the same few thousand files and
// search words millions of times. A requested file is prepared (case
// folded, the logfile's prefix put in front, the query string settled), a
// file is made canonical and aliased, and the words of a search referrer
// are cleaned into a term; each answer is remembered in a fixed-size table
// (process/decision_cache) that keeps and compares its whole key, keyed by
// the raw text and everything else the answer reads. Where such an input
// varies line by line (a separate query field), the table is passed by.
//
// Every remembered answer is exactly what the direct routine gives: the
// routines here are also the reference the tests and the fuzz harnesses
// compare the tables with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/mem_pool.h"
#include "process/decision_cache.h"
#include "records/line_fields.h"
#include "records/settings.h"

struct AliasEntry;
struct IncludeEntry;
class RegexMatch;

// What preparing a name can give besides success.
inline constexpr int kNameTooLong = 254;
inline constexpr int kNoVirtualHost = 255;

// Everything that a file's preparation reads besides the line: the case
// rule, the logfile's prefix (with the place of the "%v" it replaces by
// the line's virtual host, or -1) and the ARGS list.
struct FileContext {
  bool fold_case = false;
  const char* prefix = nullptr;
  uint32_t prefix_len = 0;
  int32_t vhost_pos = -1;
  const IncludeEntry* args_list = nullptr;

  bool operator==(const FileContext&) const = default;
};

// Prepares a file or referrer `name`, the latest carve of `pool`, which it
// may extend or move: folds its case before any '?', puts the prefix in
// front (its first "%v" replaced by `vhost`, null when the line has none),
// and settles the query string against the args list: its own, cut off
// unless included, or `query_field` appended. `query_mark` (when given) is
// set to a '?' that is kept. 0, kNameTooLong or kNoVirtualHost.
int prepare_name(MemPool& pool, char*& name, const FileContext& context, const char* vhost, const char* query_field,
                 char** query_mark, RegexMatch& match);

// A prepared file as remembered: the result code, and the prepared text
// unless it is the raw text itself.
struct PreparedFile {
  static constexpr std::size_t kLongestText = 63;
  int16_t result = 0;
  bool same = true;
  uint8_t length = 0;
  char text[kLongestText + 1];
};

// The prepared files of one context (a logfile's).
using PreparedFiles = ContextCache<PreparedFile, FileContext, 2048, 48>;

// An empty or "-" field, or none: the line has no such item.
inline bool is_blank_field(const char* text) {
  return text == nullptr || text[0] == '\0' || (text[0] == '-' && text[1] == '\0');
}

// The '?' that starts the query string of the string of `slot`: its first
// after the first byte (a '?' that begins a name starts none), or null.
inline char* query_mark_of(const LineFields& fields, int slot) {
  std::size_t length = field_length(fields, slot);
  char* name = fields.strings[slot];
  return length < 2 ? nullptr : static_cast<char*>(std::memchr(name + 1, '?', length - 1));
}

// Whether preparing a file can make its line corrupt: only putting a
// prefix in front or appending a query field lengthens it.
inline bool preparing_may_fail(const FileContext& context, const char* query_field) {
  return context.prefix != nullptr || !is_blank_field(query_field);
}

// The string of `slot` of the line, prepared by prepare_name, copied to
// its pool first where preparing it would write to a view of the line,
// which stays as it was read.
int prepare_field(LineFields& fields, int slot, const FileContext& context, const char* vhost,
                  const char* query_field, char** query_mark, RegexMatch& match);

// The file of the line, prepared: the answer of prepare_field, remembered
// per raw text (and, where the prefix inserts one, per virtual host)
// unless the line has a query field of its own. The file's string is left
// at the prepared text: the raw text where preparing changes nothing, else
// a carve of its pool or the table's own copy, which holds until the next
// file is prepared.
int prepare_file(PreparedFiles& known, LineFields& fields, const FileContext& context, const char* vhost,
                 const char* query_field, RegexMatch& match);

// The canonical form that the report lists a file under: canon_file with
// the directory suffix, then the file aliases; remembered per file for one
// alias list.
struct CanonicalName {
  static constexpr std::size_t kLongestText = 47;
  char text[kLongestText + 1];
};
// What a canonical file reads besides the file, and a search term besides
// the words.
struct NameRules {
  const char* dirsuffix = nullptr;
  uint32_t dirsuffix_len = 0;
  const AliasEntry* aliases = nullptr;  // the file aliases (canonical files only)
  uint8_t searchchar_floor = 0;         // search terms only, as is multibyte
  bool multibyte = false;

  bool operator==(const NameRules&) const = default;
};
using CanonicalFiles = ContextCache<CanonicalName, NameRules, 2048, 40>;

// The canonical file of `file`, edited in `work` (kNameWorkSize bytes) or
// taken from the table; it holds until the next call.
const char* canonical_file(const Settings& s, CanonicalFiles& known, char* work, const char* file, RegexMatch& match);
// The same, worked out afresh.
const char* canonical_file_afresh(const Settings& s, char* work, const char* file, RegexMatch& match);

// The term of a referrer's search words: canonical as a file, then
// cleaned; none when nothing is left.
struct SearchTerm {
  static constexpr std::size_t kLongestText = 24;  // no term is longer than its words
  bool found = false;
  char text[kLongestText + 1];
};
// Search words are short (nearly all of 24 bytes or fewer) and many: small
// slots, and many of them.
using SearchTerms = ContextCache<SearchTerm, NameRules, 8192, 24>;

// The term that the search words [start, end) make, or null: edited in
// `work` (kNameWorkSize bytes) or taken from the table; it holds until the
// next call. The words are left as they are.
const char* search_term(const Settings& s, SearchTerms& known, char* work, const char* start, const char* end);
// The same, worked out afresh.
const char* search_term_afresh(const Settings& s, char* work, const char* start, const char* end);
