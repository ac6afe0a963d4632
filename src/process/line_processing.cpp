#include "process/line_processing.h"

#include <algorithm>
#include <cstring>

#include "base/plain_file.h"
#include "process/alias_list.h"
#include "process/assoc_maps.h"
#include "process/canonicalise.h"
#include "process/include_list.h"
#include "process/link_targets.h"
#include "process/prepared_names.h"
#include "process/search_query.h"

namespace {

constexpr int32_t kLastInformationalCode = 199;

void copy_name(char* buffer, const char* name) {
  std::size_t length = std::min(std::strlen(name), kNameWorkSize - 1);
  std::memcpy(buffer, name, length);
  buffer[length] = '\0';
}

// The secondary host stands in for an empty or "-" host.
void use_secondary_host(LineFields& fields) {
  const char* secondary = fields.strings[kSecondaryHostString];
  char*& host = fields.strings[kHostItem];
  if (!is_blank_field(secondary) && is_blank_field(host)) {
    if (is_carved(fields, kHostItem, host)) pool_undo(fields.pools[kHostItem]);
    carve_line_string(fields, kHostItem, secondary, std::strlen(secondary));
  }
  MemPool& secondary_pool = fields.pools[kSecondaryHostString];
  if (secondary != nullptr && secondary_pool.carve_start == secondary) pool_undo(secondary_pool);
}

// The file as the report lists it: canonical, then through FILEALIAS.
const char* canonical_file(const Settings& s, LineDecisions& d, const char* file) {
  return canonical_file(s, d.canonical_files, d.canonical_file, file, d.match);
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
  // The logged file starts as a path (logged_as_path).
  bool logged_as_path = false;
  // The file and the referrer are prepared only once something reads
  // them: most lines are counted without either.
  bool file_pending = false;
  bool referrer_pending = false;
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

// A kind that no format of the line has, or that is blank on it, meets
// its include list (when there is one) as an empty name; nothing else of a
// kind that is not prepared is looked at.
void test_listed_blank_kind(const IncludeEntry* list, LineFields& f, RegexMatch& match,
                            const PresenceVector& presence, int kind, LineState& line) {
  if (presence[kind] == kAbsent || is_blank_field(f.strings[kind])) line.wanted = is_included("", false, list, match);
}
inline void test_blank_kind(const Settings& s, LineFields& f, RegexMatch& match, const PresenceVector& presence,
                            int kind, LineState& line) {
  if (const IncludeEntry* list = s.item_include[kind]) test_listed_blank_kind(list, f, match, presence, kind, line);
}

FileContext file_context(const Settings& s, const LogfileEntry& entry) {
  return FileContext{s.case_insensitive != 0, entry.prefix, entry.prefix_len, entry.vhost_pos, s.args_include};
}

// The file, prepared in its pool (or remembered): 0, kNameTooLong or kNoVirtualHost.
int prepare_line_file(const Settings& s, LineFields& f, LineDecisions& d, const LogfileEntry& entry,
                      const PresenceVector& presence, LineState& line) {
  line.file_pending = false;
  const char* vhost = nullptr;
  if (presence[kVirtualHost] != kAbsent && !is_blank_field(f.strings[kVirtualHost])) vhost = f.strings[kVirtualHost];
  int result = prepare_file(d.prepared_files, f, file_context(s, entry), vhost, f.strings[kQueryString], d.match);
  line.file = f.strings[kFileItem];
  return result;
}

// A file that preparing cannot make corrupt waits until something reads
// it; one that it may (a prefix to put in front, a query field to append)
// is prepared now, in kind order, as its verdict may stand.
int settle_file(const Settings& s, LineFields& f, LineDecisions& d, const LogfileEntry& entry,
                const PresenceVector& presence, LineState& line) {
  char* text = f.strings[kFileItem];
  if (presence[kFileItem] == kAbsent || is_blank_field(text)) {
    test_blank_kind(s, f, d.match, presence, kFileItem, line);
    return 0;
  }
  line.logged_as_path = logged_as_path(text);
  line.file_pending = true;
  if (!preparing_may_fail(file_context(s, entry), f.strings[kQueryString])) return 0;
  return prepare_line_file(s, f, d, entry, presence, line);
}

// The referrer's query string settled against REFARGS. Kept out of the
// usual line's way, which has no REFARGS.
[[gnu::noinline]] void settle_referrer_arguments(const Settings& s, LineFields& f, LineDecisions& d,
                                                 LineState& line) {
  FileContext context{false, nullptr, 0, -1, s.refargs_include};
  prepare_field(f, kReferrerItem, context, nullptr, nullptr, &line.query_mark, d.match);
  line.referrer = f.strings[kReferrerItem];
}

// The referrer, its query string settled against REFARGS; the separate
// query field belongs to the file.
inline void prepare_line_referrer(const Settings& s, LineFields& f, LineDecisions& d, LineState& line) {
  line.referrer_pending = false;
  if (s.refargs_include == nullptr) {
    // Nothing to settle: only where its query string starts.
    line.query_mark = query_mark_of(f, kReferrerItem);
    return;
  }
  settle_referrer_arguments(s, f, d, line);
}

// Preparing a referrer never makes the line corrupt: it always waits.
void settle_referrer(const Settings& s, LineFields& f, LineDecisions& d, const PresenceVector& presence,
                     LineState& line) {
  if (presence[kReferrerItem] == kAbsent || is_blank_field(f.strings[kReferrerItem])) {
    test_blank_kind(s, f, d.match, presence, kReferrerItem, line);
    return;
  }
  line.referrer_pending = true;
}

// What reads the file or the referrer makes it ready first.
void need_file(const Settings& s, LineFields& f, LineDecisions& d, const LogfileEntry& entry,
               const PresenceVector& presence, LineState& line) {
  if (line.file_pending) prepare_line_file(s, f, d, entry, presence, line);
}
void need_referrer(const Settings& s, LineFields& f, LineDecisions& d, LineState& line) {
  if (line.referrer_pending) prepare_line_referrer(s, f, d, line);
}

LineVerdict name_verdict(int result) {
  if (result == kNoVirtualHost) return LineVerdict::corrupt("%v in file prefix but no VHOST in line");
  return LineVerdict::corrupt("Filename too long");
}

// What the string kinds, prepared in kind order, make of the line: kParsed
// while it goes on, kCounted once it is counted as unwanted, or kCorrupt.
// Only the file and the referrer are prepared (when something reads them),
// and only a kind with an include list, or the host that a secondary host
// may stand in for, is looked at besides.
LineVerdict prepare_kinds(const Settings& s, LineFields& f, LineDecisions& d, LogfileEntry& entry,
                          const PresenceVector& presence, LineState& line) {
  auto unwanted = [&entry] {
    count_unwanted(entry);
    return LineVerdict::counted();
  };
  if (!line.wanted) return unwanted();
  test_blank_kind(s, f, d.match, presence, kVirtualHost, line);
  if (!line.wanted) return unwanted();
  if (int result = settle_file(s, f, d, entry, presence, line); result != 0) return name_verdict(result);
  if (!line.wanted) return unwanted();
  test_blank_kind(s, f, d.match, presence, kUserItem, line);
  if (!line.wanted) return unwanted();
  settle_referrer(s, f, d, presence, line);
  if (!line.wanted) return unwanted();
  test_blank_kind(s, f, d.match, presence, kBrowserItem, line);
  if (!line.wanted) return unwanted();
  if (f.strings[kSecondaryHostString] != nullptr) use_secondary_host(f);
  test_blank_kind(s, f, d.match, presence, kHostItem, line);
  if (!line.wanted) return unwanted();
  return {Verdict::kParsed};
}

// A page of this site that a searcher can land on: the request logged a
// path, and the file holds no backslash and no control byte. Anything else
// (a scheme or host of its own, "@host", ".host", a tab a browser would
// drop) could take the link off the site. The bytes are looked at only on
// the few lines that reach a listed search term.
bool is_landing_page(const LineState& line) { return line.logged_as_path && !has_unsafe_byte(line.file); }

void count_search_term(const Settings& s, LineFields& f, LineDecisions& d, const LogfileEntry& entry,
                       const PresenceVector& presence, LineState& line) {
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
  // The query string found when the referrer was prepared starts after its
  // first byte; the engine rules split the address at its very first '?'.
  char* query = referrer == line.referrer && referrer[0] != '?' ? line.query_mark : nullptr;
  find_search_words(start, end, referrer, s.searchengine, d.engine_rules, query);
  if (start == nullptr) return;
  const char* term = search_term(s, d.search_terms, d.referrer_work, start, end);
  if (term == nullptr) return;
  TargetCounts* pages = assoc_find(SearchAssoc, term);
  if (pages == nullptr) return;
  // Canonical, the page may have become a host ("/%2F/host"); a logfile's
  // prefix may have made it a full address.
  need_file(s, f, d, entry, presence, line);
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
  LineVerdict prepared = prepare_kinds(s, fields, decisions, entry, presence, line);
  if (prepared.verdict != Verdict::kParsed) return prepared;

  if (presence[kFileItem] != kAbsent && line.file == nullptr) line.file = fields.strings[kFileItem];
  if (presence[kReferrerItem] != kAbsent) line.referrer = fields.strings[kReferrerItem];
  // A format without files counts its lines as requests for no page that
  // every file test lets through.
  if (line.file != nullptr) {
    const IncludeEntry* file_list = s.item_include[kFileItem];
    // The page test feeds the page counters, which nothing prints, and a
    // "pages" entry of the file list, which may change what is wanted: only
    // the second makes it worth working out.
    bool reads_pages = file_list_reads_pages(decisions.pages, file_list);
    if (reads_pages || file_list != nullptr) need_file(s, fields, decisions, entry, presence, line);
    if (reads_pages) line.ispage = is_file_page(line.file, s.page_include, decisions.file_pages, decisions.match);
    line.wanted =
        line.wanted && (file_list == nullptr || is_included(line.file, line.ispage, file_list, decisions.match));
  }

  bool both = line.file != nullptr && line.referrer != nullptr;
  if (line.wanted && both && s.rep.report_on[kSearchQueryReport]) {
    // Only a referrer with a query string can hold search words.
    need_referrer(s, fields, decisions, line);
    if (line.query_mark != nullptr) count_search_term(s, fields, decisions, entry, presence, line);
  }

  if (!line.wanted) {
    count_unwanted(entry);
    return LineVerdict::counted();
  }
  count_entry_times(entry, line.time);
  bool last7 = line.time != 0 && s.window.week_from < line.time && line.time <= s.window.week_to;
  count_status(entry, presence, line, last7);

  if (line.status_class == kFailureClass && both && s.rep.report_on[kFailureReport]) {
    need_file(s, fields, decisions, entry, presence, line);
    need_referrer(s, fields, decisions, line);
    count_failure(s, decisions, line);
  }
  return LineVerdict::counted();
}
