#include "process/line_processing.h"

#include <algorithm>
#include <cstring>

#include "base/plain_file.h"
#include "process/alias_list.h"
#include "process/assoc_maps.h"
#include "process/canonicalise.h"
#include "process/include_list.h"
#include "process/link_targets.h"
#include "process/search_query.h"

namespace {

constexpr int32_t kLastInformationalCode = 199;
constexpr int kNameTooLong = 254;
constexpr int kNoVirtualHost = 255;

bool is_blank_field(const char* text) { return text == nullptr || text[0] == '\0' || is_dash(text); }

void copy_name(char* buffer, const char* name) {
  std::size_t length = std::min(std::strlen(name), kNameWorkSize - 1);
  std::memcpy(buffer, name, length);
  buffer[length] = '\0';
}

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

int insert_prefix(MemPool& pool, char*& name, std::size_t& length, const char* prefix, uint32_t prefix_len,
                  int32_t vhost_pos, const char* vhost) {
  std::size_t vhost_len = 0;
  std::size_t inserted = prefix_len;
  if (vhost_pos >= 0) {
    if (vhost == nullptr) return kNoVirtualHost;
    vhost_len = std::strlen(vhost);
    inserted = prefix_len - 2 + vhost_len;
  }
  if (!make_room(pool, name, length, length + inserted)) return kNameTooLong;
  std::memmove(name + inserted, name, length + 1);
  length += inserted;
  if (vhost_pos < 0) {
    std::memcpy(name, prefix, prefix_len);
    return 0;
  }
  std::size_t head = static_cast<std::size_t>(vhost_pos);
  std::memcpy(name, prefix, head);
  std::memcpy(name + head, vhost, vhost_len);
  std::memcpy(name + head + vhost_len, prefix + head + 2, prefix_len - head - 2);
  return 0;
}

// `mark` is the name's first '?', or null.
int settle_query(MemPool& pool, char*& name, std::size_t length, char* mark, const char* query_field,
                 const IncludeEntry* args_list, char** query_mark, RegexMatch& match) {
  if (is_blank_field(query_field)) {
    // A '?' that begins the name starts no query string.
    if (mark == name) mark = length > 1 ? static_cast<char*>(std::memchr(name + 1, '?', length - 1)) : nullptr;
    if (mark == nullptr) return 0;
    *mark = '\0';
    if (args_list == nullptr || is_included(name, false, args_list, match)) {
      *mark = '?';
      if (query_mark != nullptr) *query_mark = mark;
    }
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

// Prepares a file or referrer `name`, the latest carve of `pool`, which it
// may extend or move: folds its case before any '?', puts the logfile's
// prefix in front (its first "%v" replaced by `vhost`, null when the line
// has none), and settles the query string against `args_list`: its own,
// cut off unless included, or `query_field` appended. `query_mark` (when
// given) is set to a '?' that is kept. 0, kNameTooLong or kNoVirtualHost.
int prepare_name(MemPool& pool, char*& name, bool fold_case, const char* prefix, uint32_t prefix_len,
                 int32_t vhost_pos, const char* vhost, const char* query_field, const IncludeEntry* args_list,
                 char** query_mark, RegexMatch& match) {
  // The parsers leave each field the latest carve of its pool, its length
  // known from the carve.
  std::size_t length = pool.carve_start == name ? static_cast<std::size_t>(pool.carve_end - name) - 1 : 0;
  if (length == 0 || name[length] != '\0') length = std::strlen(name);
  auto* mark = static_cast<char*>(std::memchr(name, '?', length));
  if (fold_case) lower_ascii(name, mark != nullptr ? static_cast<std::size_t>(mark - name) : length);
  if (prefix != nullptr) {
    int result = insert_prefix(pool, name, length, prefix, prefix_len, vhost_pos, vhost);
    if (result != 0) return result;
    mark = static_cast<char*>(std::memchr(name, '?', length));
  }
  return settle_query(pool, name, length, mark, query_field, args_list, query_mark, match);
}

// The secondary host stands in for an empty or "-" host.
void use_secondary_host(LineFields& fields) {
  const char* secondary = fields.strings[kSecondaryHostString];
  char*& host = fields.strings[kHostItem];
  if (!is_blank_field(secondary) && is_blank_field(host)) {
    MemPool& pool = fields.pools[kHostItem];
    if (host != nullptr && pool.carve_start == host) pool_undo(pool);
    host = pool_copy(pool, secondary, std::strlen(secondary));
  }
  MemPool& secondary_pool = fields.pools[kSecondaryHostString];
  if (secondary != nullptr && secondary_pool.carve_start == secondary) pool_undo(secondary_pool);
}

// The file as the report lists it: canonical, then through FILEALIAS.
const char* canonical_file(const Settings& s, LineDecisions& d, const char* file) {
  copy_name(d.canonical_file, file);
  canon_file(d.canonical_file, s.dirsuffix != nullptr ? s.dirsuffix : "", s.dirsuffix_len);
  alias_apply(d.canonical_file, s.item_alias[kFileItem], d.match);
  return d.canonical_file;
}

// The referring page of a failure: canonical and through REFALIAS, or as it
// stands when it is no address the referrer rules accept, so that it still
// counts.
const char* canonical_referrer(const Settings& s, LineDecisions& d, const char* referrer) {
  copy_name(d.canonical_referrer, referrer);
  if (!canon_referrer(d.canonical_referrer)) return referrer;
  alias_apply(d.canonical_referrer, s.item_alias[kReferrerItem], d.match);
  return d.canonical_referrer;
}

// Whether the request logged a path: exactly one "/" first, before the
// logfile's prefix goes in front.
bool logged_as_path(const char* logged_file) { return logged_file[0] == '/' && logged_file[1] != '/'; }

// Lists are frozen once the settings are finalised.
bool file_list_reads_pages(PagesMemo& memo, const IncludeEntry* list) {
  if (list != memo.list) {
    memo.list = list;
    memo.reads_pages = list_reads_pages(list);
  }
  return memo.reads_pages;
}

// What has been found of the line so far.
struct LineState {
  bool wanted = true;
  DateCode time = 0;
  StatusClass status_class = kSuccessClass;
  bool ispage = false;
  const char* file = nullptr;
  char* referrer = nullptr;
  char* query_mark = nullptr;
  bool present[kItemKinds] = {};
  // The logged file starts as a path (logged_as_path).
  bool logged_as_path = false;
};

void count_unwanted(LogfileEntry& entry) { ++entry.counts[kUnwantedLines]; }

// The status code's class; false when the line is counted as having no
// status and is done with.
bool classify_status(const Settings& s, const LineFields& f, LogfileEntry& entry, const PresenceVector& presence,
                     LineState& line) {
  if (presence[kStatusSlot] == kAbsent) return true;
  int32_t code = f.status;
  // Only 100-599 and the no-status word reach here from the parsers.
  if (code == kNoStatusCode || code < 0 || code >= kStatusCodes) {
    ++entry.counts[kNoStatus];
    return false;
  }
  StatusClass cls = s.status_class[code];
  if (cls == kExcludedClass)
    line.wanted = false;
  else if (code <= kLastInformationalCode)
    cls = kInfoClass;
  line.status_class = cls;
  return true;
}

// The reason the date makes the line corrupt, or null.
const char* date_line(const Settings& s, const LineFields& f, DayPartCache& days, LogfileEntry& entry,
                      const PresenceVector& presence, LineState& line) {
  if (!line.wanted || presence[kDateSlot] == kAbsent) return nullptr;
  if (presence[kUnixTimeSlot] != kAbsent) {
    line.wanted = date_code_from_unix(line.time, s.window, f.unix_time, entry.time_offset) == 1;
    return nullptr;
  }
  unsigned hour = static_cast<unsigned>(f.hour);
  if (presence[kAmPmSlot] != kAbsent) {
    if (f.hour > 12) return "Hour greater than 12";
    if (hour == 12) hour = 0;
    if (f.am_pm == 'p') hour += 12;
  }
  int result = date_code_from_fields(line.time, s.window, hour, static_cast<unsigned>(f.minute),
                                     static_cast<unsigned>(f.day), static_cast<unsigned>(f.month),
                                     static_cast<unsigned>(f.year), entry.time_offset, days);
  if (result < 0) return "Corrupt date or time";
  line.wanted = result == 1;
  return nullptr;
}

// What the string kinds, prepared in order, make of the line: kParsed
// while it goes on, kCounted once it is counted as unwanted, or kCorrupt.
LineVerdict prepare_kinds(const Settings& s, LineFields& f, RegexMatch& match, LogfileEntry& entry,
                          const PresenceVector& presence, LineState& line) {
  for (int k = 0; k < kItemKinds; ++k) {
    if (!line.wanted) {
      count_unwanted(entry);
      return LineVerdict::counted();
    }
    if (k == kHostItem && f.strings[kSecondaryHostString] != nullptr) use_secondary_host(f);
    char*& text = f.strings[k];
    if (presence[k] == kAbsent || is_blank_field(text)) {
      if (s.item_include[k] != nullptr) line.wanted = is_included("", false, s.item_include[k], match);
      continue;
    }
    line.present[k] = true;
    int result = 0;
    if (k == kFileItem) {
      line.logged_as_path = logged_as_path(text);
      const char* vhost = line.present[kVirtualHost] ? f.strings[kVirtualHost] : nullptr;
      result = prepare_name(f.pools[k], text, s.case_insensitive != 0, entry.prefix, entry.prefix_len,
                            entry.vhost_pos, vhost, f.strings[kQueryString], s.args_include, nullptr, match);
    } else if (k == kReferrerItem) {
      // The separate query field belongs to the file.
      result = prepare_name(f.pools[k], text, false, nullptr, 0, -1, nullptr, nullptr, s.refargs_include,
                            &line.query_mark, match);
    }
    if (result == kNoVirtualHost) return LineVerdict::corrupt("%v in file prefix but no VHOST in line");
    if (result == kNameTooLong) return LineVerdict::corrupt("Filename too long");
  }
  return {Verdict::kParsed};
}

// A page of this site that a searcher can land on: the request logged a
// path, and the file holds no backslash and no control byte. Anything else
// (a scheme or host of its own, "@host", ".host", a tab a browser would
// drop) could take the link off the site. The bytes are looked at only on
// the few lines that reach a listed search term.
bool is_landing_page(const LineState& line) { return line.logged_as_path && !has_unsafe_byte(line.file); }

void count_search_term(const Settings& s, LineDecisions& d, LineState& line) {
  int64_t age = assoc_age(s, kSearchQueryReport, s.window.week_to, line.time);
  if (age > 8) return;
  // Without aliases the referrer is cut up where it stands: the failure
  // path, the one other reader, never sees a line that gets this far.
  char* referrer = line.referrer;
  if (s.item_alias[kReferrerItem] != nullptr) {
    copy_name(d.referrer_work, referrer);
    alias_apply(d.referrer_work, s.item_alias[kReferrerItem], d.match);
    referrer = d.referrer_work;
  }
  const IncludeEntry* referrer_list = s.item_include[kReferrerItem];
  if (referrer_list != nullptr && !is_included(referrer, true, referrer_list, d.match)) {
    line.wanted = false;
    return;
  }
  // A searcher whom the site answered with a failure did not land there.
  if (line.status_class == kFailureClass || SearchAssoc.empty()) return;
  char* start = nullptr;
  char* end = nullptr;
  find_search_words(start, end, referrer, s.searchengine, d.engine_rules);
  if (start == nullptr) return;
  *end = '\0';
  canon_file(start, s.dirsuffix != nullptr ? s.dirsuffix : "", s.dirsuffix_len);
  if (!clean_search_query(start, s.searchchar_floor, s.rep.multibyte != 0)) return;
  TargetCounts* pages = assoc_find(SearchAssoc, start);
  if (pages == nullptr) return;
  // Canonical, the page may have become a host ("/%2F/host"); a logfile's
  // prefix may have made it a full address.
  const char* page = is_landing_page(line) ? canonical_file(s, d, line.file) : nullptr;
  if (page != nullptr && (is_site_path(page) || is_page_address(page)))
    assoc_count_target(*pages, page, age);
  else
    pages->note_unsafe_target();
}

void count_entry_times(LogfileEntry& entry, DateCode time) {
  if (time == 0) return;
  entry.earliest = std::min(entry.earliest, time);
  entry.latest = std::max(entry.latest, time);
}

void count_success(LogfileEntry& entry, bool last7) {
  ++entry.counts[kSuccessful];
  entry.counts[kSuccessful7] += last7;
}

void count_status(LogfileEntry& entry, const PresenceVector& presence, const LineState& line, bool last7) {
  if (presence[kStatusSlot] == kAbsent) {
    if (presence[kFileItem] == kUsed) {
      count_success(entry, last7);
    } else {
      ++entry.counts[kNoStatus];
      entry.counts[kNoStatus7] += last7;
    }
    return;
  }
  switch (line.status_class) {
    case kSuccessClass:
      count_success(entry, last7);
      break;
    case kFailureClass:
      ++entry.counts[kFailed];
      entry.counts[kFailed7] += last7;
      break;
    case kRedirectionClass:
      ++entry.counts[kRedirected];
      entry.counts[kRedirected7] += last7;
      break;
    default:
      ++entry.counts[kInformational];
      entry.counts[kInformational7] += last7;
      break;
  }
}

void count_failure(const Settings& s, LineDecisions& d, const LineState& line) {
  if (FailAssoc.empty()) return;
  const char* referrer = line.referrer;
  TargetCounts* pages = assoc_find(FailAssoc, canonical_file(s, d, line.file));
  if (pages == nullptr) return;
  if (is_blank_field(referrer) || std::strcmp(referrer, "\"-\"") == 0) {
    pages->note_empty_target();
    return;
  }
  // A referring page is only ever a full http, https or ftp address.
  const char* page = canonical_referrer(s, d, referrer);
  if (!is_page_address(page)) {
    pages->note_unsafe_target();
    return;
  }
  int64_t age = assoc_age(s, kFailureReport, s.window.week_to, line.time);
  assoc_count_target(*pages, page, age);
}

}  // namespace

LineVerdict process_line(const Settings& s, LineDecisions& decisions, LineFields& fields, LogfileEntry& entry,
                         const PresenceVector& presence) {
  LineState line;
  if (!classify_status(s, fields, entry, presence, line)) return LineVerdict::counted();
  if (const char* reason = date_line(s, fields, decisions.day_part, entry, presence, line))
    return LineVerdict::corrupt(reason);
  LineVerdict prepared = prepare_kinds(s, fields, decisions.match, entry, presence, line);
  if (prepared.verdict != Verdict::kParsed) return prepared;

  if (presence[kFileItem] != kAbsent) line.file = fields.strings[kFileItem];
  if (presence[kReferrerItem] != kAbsent) line.referrer = fields.strings[kReferrerItem];
  // A format without files counts its lines as requests for no page that
  // every file test lets through.
  if (line.file != nullptr) {
    const IncludeEntry* file_list = s.item_include[kFileItem];
    // The page test feeds the page counters, which nothing prints, and a
    // "pages" entry of the file list, which may change what is wanted: only
    // the second makes it worth working out.
    if (file_list_reads_pages(decisions.pages, file_list))
      line.ispage = is_file_page(line.file, s.page_include, decisions.file_pages, decisions.match);
    line.wanted =
        line.wanted && (file_list == nullptr || is_included(line.file, line.ispage, file_list, decisions.match));
  }

  bool both = line.file != nullptr && line.referrer != nullptr;
  if (line.query_mark != nullptr && line.wanted && both && s.rep.report_on[kSearchQueryReport])
    count_search_term(s, decisions, line);

  if (!line.wanted) {
    count_unwanted(entry);
    return LineVerdict::counted();
  }
  count_entry_times(entry, line.time);
  bool last7 = line.time != 0 && s.window.week_from < line.time && line.time <= s.window.week_to;
  count_status(entry, presence, line, last7);

  if (line.status_class == kFailureClass && both && s.rep.report_on[kFailureReport])
    count_failure(s, decisions, line);
  return LineVerdict::counted();
}
