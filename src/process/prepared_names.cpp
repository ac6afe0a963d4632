#include "process/prepared_names.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "process/alias_list.h"
#include "process/canonicalise.h"
#include "process/include_list.h"
#include "process/search_query.h"

namespace {

// Makes room for `new_length` characters in `name`, the pool's latest carve
// when it can be extended in place; otherwise it moves to a fresh carve.
bool make_room(MemPool& pool, char*& name, std::size_t length, std::size_t new_length) {
  if (new_length + 1 > kPoolBlockSize) return false;
  if (pool.carve_start == name && static_cast<std::size_t>(pool.block_end - name) >= new_length + 1) {
    pool.carve_end = name + new_length + 1;
    return true;
  }
  char* moved = static_cast<char*>(pool_carve(pool, new_length + 1));
  std::memcpy(moved, name, length + 1);
  name = moved;
  return true;
}

// Lower case before `end`, eight bytes at a time: in each byte, 0x80 marks
// a letter A-Z (seven-bit sums cannot carry into the next byte), and 0x20
// is then added to exactly those bytes.
void lower_ascii(char* name, std::size_t end) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  std::size_t i = 0;
  for (; i + 8 <= end; i += 8) {
    uint64_t bytes;
    std::memcpy(&bytes, name + i, 8);
    uint64_t low = bytes & ~kHighBits;
    uint64_t from_a = low + 0x3F3F3F3F3F3F3F3Full;   // 0x80 from 'A' up
    uint64_t past_z = low + 0x2525252525252525ull;   // 0x80 from '[' up
    uint64_t upper = (from_a ^ past_z) & ~bytes & kHighBits;
    bytes |= upper >> 2;
    std::memcpy(name + i, &bytes, 8);
  }
  for (; i < end; ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c >= 'A' && c <= 'Z') name[i] = static_cast<char>(c + ('a' - 'A'));
  }
}

int insert_prefix(MemPool& pool, char*& name, std::size_t& length, const FileContext& context, const char* vhost) {
  std::size_t vhost_len = 0;
  std::size_t inserted = context.prefix_len;
  if (context.vhost_pos >= 0) {
    if (vhost == nullptr) return kNoVirtualHost;
    vhost_len = std::strlen(vhost);
    inserted = context.prefix_len - 2 + vhost_len;
  }
  if (!make_room(pool, name, length, length + inserted)) return kNameTooLong;
  std::memmove(name + inserted, name, length + 1);
  length += inserted;
  if (context.vhost_pos < 0) {
    std::memcpy(name, context.prefix, context.prefix_len);
    return 0;
  }
  std::size_t head = static_cast<std::size_t>(context.vhost_pos);
  std::memcpy(name, context.prefix, head);
  std::memcpy(name + head, vhost, vhost_len);
  std::memcpy(name + head + vhost_len, context.prefix + head + 2, context.prefix_len - head - 2);
  return 0;
}

// `mark` is the name's first '?', or null.
int settle_query(MemPool& pool, char*& name, std::size_t length, char* mark, const char* query_field,
                 const IncludeEntry* args_list, char** query_mark, RegexMatch& match) {
  if (is_blank_field(query_field)) {
    // A '?' that begins the name starts no query string.
    if (mark == name) mark = length > 1 ? static_cast<char*>(std::memchr(name + 1, '?', length - 1)) : nullptr;
    if (mark == nullptr) return 0;
    if (args_list != nullptr) {
      *mark = '\0';
      if (!is_included(name, false, args_list, match)) return 0;
      *mark = '?';
    }
    if (query_mark != nullptr) *query_mark = mark;
    return 0;
  }
  if (mark != nullptr || (args_list != nullptr && !is_included(name, false, args_list, match))) return 0;
  if (query_field[0] == '?') ++query_field;
  std::size_t query_len = std::strlen(query_field);
  if (!make_room(pool, name, length, length + 1 + query_len)) return kNameTooLong;
  name[length] = '?';
  std::memcpy(name + length + 1, query_field, query_len + 1);
  return 0;
}

// Eight bytes as one word, the first byte the lowest.
uint64_t load_first_lowest(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// 0x80 in each byte of the word that is a letter A-Z (seven-bit sums
// cannot carry into the next byte).
uint64_t upper_bytes(uint64_t bytes) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  uint64_t low = bytes & ~kHighBits;
  return ((low + 0x3F3F3F3F3F3F3F3Full) ^ (low + 0x2525252525252525ull)) & ~bytes & kHighBits;
}

// Whether a letter A-Z stands in [name, name + length), eight bytes at a
// time, the last eight overlapping those before.
bool has_upper_ascii(const char* name, std::size_t length) {
  if (length < 8) {
    for (std::size_t i = 0; i < length; ++i) {
      if (name[i] >= 'A' && name[i] <= 'Z') return true;
    }
    return false;
  }
  uint64_t upper = 0;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) upper |= upper_bytes(load_first_lowest(name + i));
  if (i < length) upper |= upper_bytes(load_first_lowest(name + length - 8));
  return upper != 0;
}

// Whether a letter A-Z stands before the first '?' of the name, which has
// one at least.
bool has_upper_before_query(const char* name, std::size_t length) {
  const auto* mark = static_cast<const char*>(std::memchr(name, '?', length));
  return has_upper_ascii(name, mark != nullptr ? static_cast<std::size_t>(mark - name) : length);
}

// Whether preparing the string of `slot` may change it: anything but a
// name with no letter to fold before its query string and no query string
// to settle, under a context that puts nothing in front.
bool may_change(const LineFields& fields, int slot, const FileContext& context, const char* query_field) {
  if (context.prefix != nullptr || !is_blank_field(query_field)) return true;
  if (!context.fold_case && context.args_list == nullptr) return false;
  const char* name = fields.strings[slot];
  std::size_t length = field_length(fields, slot);
  if (context.args_list != nullptr && std::memchr(name, '?', length) != nullptr) return true;
  // Most names hold no capital at all: only one that does is looked at for its '?'.
  return context.fold_case && has_upper_ascii(name, length) && has_upper_before_query(name, length);
}

// The key of a file under a prefix that inserts the virtual host: the raw
// text, a NUL, the virtual host; empty when it does not fit.
std::size_t file_and_vhost_key(char* key, const char* file, std::size_t file_len, const char* vhost) {
  std::size_t vhost_len = vhost == nullptr ? 0 : std::strlen(vhost) + 1;
  if (file_len + 1 + vhost_len > PreparedFiles::kLongestKey) return 0;
  std::memcpy(key, file, file_len);
  key[file_len] = '\0';
  // A line without a virtual host is told from one with an empty one.
  if (vhost != nullptr) std::memcpy(key + file_len + 1, vhost, vhost_len);
  return file_len + 1 + vhost_len;
}

void copy_name(char* buffer, const char* name) {
  std::size_t length = std::min(std::strlen(name), kNameWorkSize - 1);
  std::memcpy(buffer, name, length);
  buffer[length] = '\0';
}

template <typename Value>
void keep_text(Value& value, const char* text, std::size_t length) {
  std::memcpy(value.text, text, length);
  value.text[length] = '\0';
}

}  // namespace

int prepare_name(MemPool& pool, char*& name, const FileContext& context, const char* vhost, const char* query_field,
                 char** query_mark, RegexMatch& match) {
  // The parsers leave each field the latest carve of its pool, its length
  // known from the carve.
  std::size_t length = pool.carve_start == name ? static_cast<std::size_t>(pool.carve_end - name) - 1 : 0;
  if (length == 0 || name[length] != '\0') length = std::strlen(name);
  auto* mark = static_cast<char*>(std::memchr(name, '?', length));
  if (context.fold_case) lower_ascii(name, mark != nullptr ? static_cast<std::size_t>(mark - name) : length);
  if (context.prefix != nullptr) {
    int result = insert_prefix(pool, name, length, context, vhost);
    if (result != 0) return result;
    mark = static_cast<char*>(std::memchr(name, '?', length));
  }
  return settle_query(pool, name, length, mark, query_field, context.args_list, query_mark, match);
}

int prepare_field(LineFields& fields, int slot, const FileContext& context, const char* vhost,
                  const char* query_field, char** query_mark, RegexMatch& match) {
  char*& name = fields.strings[slot];
  if (!is_carved(fields, slot, name)) {
    if (!may_change(fields, slot, context, query_field)) {
      if (query_mark != nullptr) {
        // As settle_query finds it.
        if (char* mark = query_mark_of(fields, slot)) *query_mark = mark;
      }
      return 0;
    }
    carve_line_string(fields, slot, name, std::strlen(name));
  }
  fields.pooled = true;
  forget_length(fields, slot);
  return prepare_name(fields.pools[slot], name, context, vhost, query_field, query_mark, match);
}

int prepare_file(PreparedFiles& known, LineFields& fields, const FileContext& context, const char* vhost,
                 const char* query_field, RegexMatch& match) {
  char*& file = fields.strings[kFileItem];
  // A file that preparing leaves as it is costs less to tell than to look up.
  if (!may_change(fields, kFileItem, context, query_field)) return 0;
  if (!is_blank_field(query_field))
    return prepare_field(fields, kFileItem, context, vhost, query_field, nullptr, match);
  std::size_t file_len = field_length(fields, kFileItem);
  const char* key = file;
  std::size_t key_len = file_len;
  char vhost_key[PreparedFiles::kLongestKey];
  if (context.vhost_pos >= 0) {
    key_len = file_and_vhost_key(vhost_key, file, file_len, vhost);
    key = vhost_key;
    if (key_len == 0) return prepare_field(fields, kFileItem, context, vhost, nullptr, nullptr, match);
  }
  if (key_len > PreparedFiles::kLongestKey)
    return prepare_field(fields, kFileItem, context, vhost, nullptr, nullptr, match);
  uint64_t hash = hash_name(key, key_len);
  if (const PreparedFile* seen = known.find(context, key, key_len, hash)) {
    if (!seen->same) file = const_cast<char*>(seen->text);
    return seen->result;
  }
  // A carved file is prepared in place: the key is kept apart first.
  char saved[PreparedFiles::kLongestKey];
  if (key == file) {
    std::memcpy(saved, file, file_len);
    key = saved;
  }
  PreparedFile found;
  found.result = static_cast<int16_t>(prepare_field(fields, kFileItem, context, vhost, nullptr, nullptr, match));
  std::size_t length = found.result != 0 ? 0 : std::strlen(file);
  found.same = found.result != 0 || (length == file_len && std::memcmp(file, key, length) == 0);
  if (!found.same) {
    if (length > PreparedFile::kLongestText) return found.result;
    found.length = static_cast<uint8_t>(length);
    keep_text(found, file, length);
  }
  known.store(key, key_len, hash, found);
  return found.result;
}

const char* canonical_file_afresh(const Settings& s, char* work, const char* file, RegexMatch& match) {
  copy_name(work, file);
  canon_file(work, s.dirsuffix != nullptr ? s.dirsuffix : "", s.dirsuffix_len);
  alias_apply(work, s.item_alias[kFileItem], match);
  return work;
}

const char* canonical_file(const Settings& s, CanonicalFiles& known, char* work, const char* file, RegexMatch& match) {
  std::size_t length = std::strlen(file);
  if (length > CanonicalFiles::kLongestKey) return canonical_file_afresh(s, work, file, match);
  NameRules rules{s.dirsuffix, s.dirsuffix_len, s.item_alias[kFileItem]};
  uint64_t hash = hash_name(file, length);
  if (const CanonicalName* seen = known.find(rules, file, length, hash)) return seen->text;
  const char* canonical = canonical_file_afresh(s, work, file, match);
  std::size_t canonical_len = std::strlen(canonical);
  if (canonical_len <= CanonicalName::kLongestText) {
    CanonicalName name;
    keep_text(name, canonical, canonical_len);
    known.store(file, length, hash, name);
  }
  return canonical;
}

const char* search_term_afresh(const Settings& s, char* work, const char* start, const char* end) {
  auto length = std::min(static_cast<std::size_t>(end - start), kNameWorkSize - 1);
  // Words as most searchers type them are no file to the file rules, and
  // are cleaned in one pass.
  if (canon_file_keeps(start, length))
    return clean_search_words(work, start, length, s.searchchar_floor, s.rep.multibyte != 0) != 0 ? work : nullptr;
  // The words may stand in the work buffer already.
  std::memmove(work, start, length);
  work[length] = '\0';
  canon_file(work, s.dirsuffix != nullptr ? s.dirsuffix : "", s.dirsuffix_len);
  return clean_search_query(work, s.searchchar_floor, s.rep.multibyte != 0) ? work : nullptr;
}

const char* search_term(const Settings& s, SearchTerms& known, char* work, const char* start, const char* end) {
  auto length = static_cast<std::size_t>(end - start);
  if (length > SearchTerms::kLongestKey) return search_term_afresh(s, work, start, end);
  NameRules rules{s.dirsuffix, s.dirsuffix_len, nullptr, s.searchchar_floor, s.rep.multibyte != 0};
  uint64_t hash = hash_name(start, length);
  if (const SearchTerm* seen = known.find(rules, start, length, hash)) return seen->found ? seen->text : nullptr;
  // The words may stand where the term is worked out: the key is kept apart.
  char saved[SearchTerms::kLongestKey];
  std::memcpy(saved, start, length);
  const char* term = search_term_afresh(s, work, start, end);
  std::size_t term_len = term == nullptr ? 0 : std::strlen(term);
  if (term_len <= SearchTerm::kLongestText) {
    SearchTerm found;
    found.found = term != nullptr;
    keep_text(found, term == nullptr ? "" : term, term_len);
    known.store(saved, length, hash, found);
  }
  return term;
}
