#include "input/logfile_open.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "base/plain_file.h"
#include "config/config_reader.h"
#include "config/file_names.h"
#include "config/run_values.h"
#include "input/block_reader.h"
#include "input/format_items.h"
#include "input/format_listing.h"
#include "input/line_fields.h"
#include "platform/platform.h"
#include "process/wildcard.h"

namespace {

// Presence slots beyond the item kinds.
enum : int { kStatusSlot = 6, kBytesSlot = 7, kProcTimeSlot = 8, kDateSlot = 11 };

constexpr int8_t kAbsent = 0;
constexpr int8_t kReadOnly = 1;
constexpr int8_t kUsed = 2;

const char* shown_name(const LogfileEntry& entry) { return names_stdin(entry.name) ? "stdin" : entry.name; }

// ---------------------------------------------------------------- opening

// The first rule whose pattern matches the whole name; a name that is
// itself a pattern is never decompressed.
const PairEntry* uncompress_rule(const char* name) {
  if (std::strpbrk(name, "*?") != nullptr) return nullptr;
  for (const PairEntry* rule = g_run.uncompress; rule != nullptr; rule = rule->next) {
    if (wildmatch(name, rule->first, nullptr)) return rule;
  }
  return nullptr;
}

// ---------------------------------------------------------------- checking

struct MissingItemWarning {
  int slot;
  const char* text;
};

constexpr const char* kKindPlurals[kItemKinds] = {"virtual hosts", "files", "users", "referrers", "browsers", "hosts"};

// Whether a string item's field is worth copying: it is used, or filtered
// by its include/exclude list, or (the virtual host) feeds the prefix.
bool keeps_field(const Settings& s, const LogfileEntry& entry, int kind, int8_t level) {
  if (level != kReadOnly) return true;
  if (s.item_include[kind] != nullptr || kind == kFileItem) return true;
  return kind == kVirtualHost && entry.vhost_pos != -1;
}

// The file stays in use while anything counted per request comes with it:
// a used date, or any status, bytes or processing time.
bool file_level_may_drop(const PresenceVector& presence) {
  return presence[kDateSlot] != kUsed && presence[kStatusSlot] == kAbsent && presence[kBytesSlot] == kAbsent &&
         presence[kProcTimeSlot] == kAbsent;
}

// Lowers the levels of what the run never uses and turns the string items
// nobody reads into plain junk. Returns how many items remain analysed.
int prune_format(const Settings& s, const LogfileEntry& entry, LogFormat& format) {
  PresenceVector& presence = format.presence;
  if (!s.needed_items[kStatusSlot] && presence[kStatusSlot] == kUsed) presence[kStatusSlot] = kReadOnly;
  if (!s.needed_items[kDateSlot] && presence[kDateSlot] == kUsed) presence[kDateSlot] = kReadOnly;
  int analysed = 0;
  for (FormatItem* item = format.items; item != nullptr && item->descriptor != nullptr; item = item->next) {
    int row = descriptor_row(*item);
    if (row == kRowHeader) {
      ++analysed;
      for (int8_t& level : presence) level = kReadOnly;
      continue;
    }
    if (row > kRowPlusBrowser) continue;
    int kind = item->descriptor->field_slot;  // rows 0-7 carry their item kind there
    int8_t& level = presence[kind];
    if (!s.needed_items[kind] && level == kUsed && (kind != kFileItem || file_level_may_drop(presence)))
      level = kReadOnly;
    if (!keeps_field(s, entry, kind, level)) {
      // The referrer-log item must still find its "->", which junk cannot.
      if (row != kRowReferrerLog) item->descriptor = &kItemDescriptors[kRowJunkReplacement];
      level = kAbsent;
    }
    if (level == kUsed) ++analysed;
  }
  return analysed;
}

bool has_used_level(const PresenceVector& presence) {
  for (int8_t level : presence) {
    if (level == kUsed) return true;
  }
  return false;
}

// Marks the slots that some format with anything in use lacks altogether.
void find_missing(const FormatList* list, bool (&missing)[kPresenceSlots]) {
  for (const LogFormat* format = list; format != nullptr; format = format->next) {
    if (!has_used_level(format->presence)) continue;
    for (int slot = 0; slot < kPresenceSlots; ++slot) {
      if (format->presence[slot] == kAbsent) missing[slot] = true;
    }
  }
}

void warn_missing(Settings& s, const LogfileEntry& entry, const bool (&missing)[kPresenceSlots]) {
  for (int kind = 0; kind < kItemKinds; ++kind) {
    if (s.item_include[kind] != nullptr && missing[kind])
      warning('M', kStyleNormal, "Logfile %s contains lines with no %s, which are being filtered", entry.name,
              kKindPlurals[kind]);
  }
  if (status_first_use(s) != kStatusUnset && missing[kStatusSlot])
    warning('M', kStyleNormal, "Logfile %s contains lines with no status codes, which are being filtered", entry.name);
  if ((s.window.from != kNoLowerBound || s.window.to != kNoUpperBound) && missing[kDateSlot])
    warning('M', kStyleNormal, "Logfile %s contains lines with no dates, which are being filtered", entry.name);
  if (missing[kFileItem])
    warning('M', kStyleNormal, "Logfile %s contains lines with no file names: page counts may be low", entry.name);
  if (missing[kBytesSlot])
    warning('M', kStyleNormal, "Logfile %s contains lines with no bytes: byte counts may be low", entry.name);
}

// ---------------------------------------------------------------- closing

struct CounterLine {
  const char* text;
  int counter;
};

constexpr CounterLine kRequestLines[] = {
    {"Successful requests: %lu", kSuccessful},
    {"Redirected requests: %lu", kRedirected},
    {"Failed requests: %lu", kFailed},
    {"Requests returning informational status code: %lu", kInformational},
    {"Status code not given: %lu", kNoStatus},
};

constexpr CounterLine kLogfileLines[] = {
    {"Unwanted lines: %lu", kUnwantedLines},
    {"Corrupt lines: %lu", kCorruptLines},
};

// Below this many corrupt lines a logfile is never suspect.
constexpr uint32_t kCorruptFloor = 10;

constexpr const char* kCloseDateFormat = "%d/%m/%y:%H%n";

// Cache-file times are five-minute slots dated by their first minute: a
// logfile that starts inside the first slot is not taken as overlapping it.
constexpr DateCode kCacheEarliestShift = 4;

void write_counter_lines(const LogfileEntry& entry, const CounterLine* lines, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    debug_message('S', lines[i].text, static_cast<unsigned long>(entry.counts[lines[i].counter]));
}

uint64_t request_lines(const LogfileEntry& entry) {
  uint64_t sum = 0;
  for (const CounterLine& line : kRequestLines) sum += entry.counts[line.counter];
  return sum;
}

bool warnings_shown(char letter) {
  return g_diag.warning_classes != nullptr && std::strchr(g_diag.warning_classes, letter) != nullptr;
}

void check_corrupt_share(const LogfileEntry& entry, const char* kind) {
  uint32_t corrupt = entry.counts[kCorruptLines];
  uint64_t others = request_lines(entry) + entry.counts[kUnwantedLines];
  if (corrupt <= kCorruptFloor || corrupt <= others / 10) return;
  warning('L', kStyleNormal, "Large number of corrupt lines in %s %s: try different LOGFORMAT", kind,
          shown_name(entry));
  if (!warnings_shown('L')) return;
  std::fputs("    Current logfile format:\n", error_stream());
  print_format_list(error_stream(), entry.formats);
}

void add_to_run_totals(Settings& s, const LogfileEntry& entry) {
  for (int i = 0; i < kLineCounters; ++i) s.run_counts[i] += entry.counts[i];
  s.run_bytes += entry.bytes;
  s.run_bytes7 += entry.bytes7;
}

void write_date_line(const char* text, const char* kind, DateCode code) {
  char buffer[32];
  format_date_code(buffer, kCloseDateFormat, code, false);
  debug_message('S', text, kind, buffer);
}

void write_time_range(Settings& s, const LogfileEntry& entry, const char* kind) {
  if (entry.earliest < s.window.first_seen) s.window.first_seen = entry.earliest;
  if (entry.latest > s.window.last_seen) s.window.last_seen = entry.latest;
  if (entry.time_offset > 0) debug_message('S', "Times in %s offset by +%d minutes", kind, entry.time_offset);
  if (entry.time_offset < 0) debug_message('S', "Times in %s offset by %d minutes", kind, entry.time_offset);
  write_date_line("Earliest entry in %s: %s", kind, entry.earliest);
  write_date_line("Latest entry in %s: %s", kind, entry.latest);
}

// A cache file holds file counts only. Its first format is marked as using
// the file so that later logfiles see that; the mark goes on a copy of the
// record, since a logfile declared after it may share the list and must
// keep its own levels.
void mark_cache_file_presence(LogfileEntry& entry, PresenceVector& presence) {
  for (int8_t& level : presence) level = kAbsent;
  presence[kFileItem] = kUsed;
  if (entry.formats != nullptr) {
    auto* own = static_cast<LogFormat*>(pool_carve(entry_pool, sizeof(LogFormat)));
    *own = *entry.formats;
    own->presence[kFileItem] = kUsed;
    entry.formats = own;
  }
  if (entry.earliest <= kNoUpperBound - kCacheEarliestShift) entry.earliest += kCacheEarliestShift;
}

void logfile_presence(const LogfileEntry& entry, PresenceVector& presence) {
  for (int8_t& level : presence) level = kAbsent;
  for (const LogFormat* format = entry.formats; format != nullptr; format = format->next) {
    for (int slot = 0; slot < kPresenceSlots; ++slot) {
      if (format->presence[slot] > presence[slot]) presence[slot] = format->presence[slot];
    }
  }
}

bool times_overlap(const LogfileEntry& a, const LogfileEntry& b) {
  return a.earliest < b.latest && b.earliest < a.latest;
}

// Whether some format of the earlier entry uses an item that this entry
// uses too: only then can a line be counted twice.
bool shares_used_item(const LogfileEntry& earlier, const PresenceVector& presence) {
  for (const LogFormat* format = earlier.formats; format != nullptr; format = format->next) {
    for (int slot = 0; slot < kPresenceSlots; ++slot) {
      if (format->presence[slot] == kUsed && presence[slot] == kUsed) return true;
    }
  }
  return false;
}

// Visits `list` up to (not including) `entry`; true when `entry` was met.
bool warn_overlaps_in(const LogfileEntry* list, const LogfileEntry& entry, const PresenceVector& presence,
                      const char* kind) {
  for (const LogfileEntry* earlier = list; earlier != nullptr; earlier = earlier->next) {
    if (earlier == &entry) return true;
    if (times_overlap(*earlier, entry) && shares_used_item(*earlier, presence))
      warning('L', kStyleNormal, "%ss %s and %s overlap: possible double counting", kind, earlier->name, entry.name);
  }
  return false;
}

void warn_overlaps(Settings& s, LogfileEntry& entry, bool is_logfile, const char* kind) {
  PresenceVector presence;
  if (is_logfile) {
    logfile_presence(entry, presence);
  } else {
    mark_cache_file_presence(entry, presence);
  }
  if (warn_overlaps_in(s.cachefiles, entry, presence, kind)) return;
  if (is_logfile) warn_overlaps_in(s.logfiles, entry, presence, kind);
}

// False when a decompressor failed or wrote nothing.
bool close_stream(std::FILE* stream, const LogfileEntry& entry, const char* kind) {
  if (stream == nullptr) return true;
  if (entry.is_pipe) {
    // A command stopped before its output was read to the end fails for
    // that reason alone; only a command that finished is judged.
    bool reached_end = std::feof(stream) != 0;
    bool gave_data = stream_gave_data(stream);
    int status = platform::close_pipe(stream);
    bool failed = reached_end && status != 0;
    if (failed) warning('F', kStyleNormal, "Problems uncompressing %s %s", kind, entry.name);
    return gave_data && !failed;
  }
  // Standard input stays open: nothing can read it again in this run, and
  // keeping descriptor 0 taken stops a later file from landing on it.
  if (stream != stdin) std::fclose(stream);
  return true;
}

}  // namespace

std::FILE* open_entry(LogfileEntry& entry, const char* kind) {
  entry.is_pipe = 0;
  std::FILE* stream = open_plain(entry.name, kind);
  if (stream == nullptr || stream == stdin) return stream;
  const PairEntry* rule = uncompress_rule(entry.name);
  if (rule == nullptr) return stream;
  std::fclose(stream);
  std::FILE* pipe = platform::open_pipe(rule->second, entry.name);
  if (pipe == nullptr) {
    warning('F', kStyleNormal, "Problems uncompressing %s %s", kind, entry.name);
    return nullptr;
  }
  entry.is_pipe = 1;
  debug_message('F', "  Using %s to uncompress it", rule->second);
  return pipe;
}

std::FILE* open_logfile(LogfileEntry& entry) {
  if (entry.formats == nullptr) {
    debug_message('F', "Ignoring logfile %s, which contains no items being analysed", entry.name);
    return nullptr;
  }
  g_line.cursor = nullptr;
  g_fields.year = 0;
  g_fields.status = 0;
  g_fields.bytes = 0;
  return open_entry(entry, "logfile");
}

FormatList* check_items(Settings& s, LogfileEntry& entry) {
  int analysed = 0;
  for (LogFormat* format = entry.formats; format != nullptr; format = format->next)
    analysed += prune_format(s, entry, *format);
  if (analysed == 0) {
    entry.formats = nullptr;
    return nullptr;
  }
  bool missing[kPresenceSlots] = {};
  find_missing(entry.formats, missing);
  warn_missing(s, entry, missing);
  return entry.formats;
}

bool close_entry(Settings& s, std::FILE* stream, LogfileEntry& entry, bool is_logfile, const char* kind) {
  debug_message('F', "Closing %s %s", kind, shown_name(entry));
  write_counter_lines(entry, kRequestLines, std::size(kRequestLines));
  if (is_logfile) {
    write_counter_lines(entry, kLogfileLines, std::size(kLogfileLines));
    check_corrupt_share(entry, kind);
  }
  add_to_run_totals(s, entry);
  if (entry.latest < entry.earliest) {
    if (request_lines(entry) != 0) debug_message('S', "No times in %s", kind);
  } else {
    write_time_range(s, entry, kind);
    warn_overlaps(s, entry, is_logfile, kind);
  }
  return close_stream(stream, entry, kind);
}
