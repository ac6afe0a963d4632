#include "input/logfile_statistics.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "base/plain_file.h"
#include "input/format_listing.h"
#include "platform/platform.h"

namespace {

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

void check_corrupt_share(const LogfileEntry& entry, const char* kind) {
  uint32_t corrupt = entry.counts[kCorruptLines];
  uint64_t others = request_lines(entry) + entry.counts[kUnwantedLines];
  if (corrupt <= kCorruptFloor || corrupt <= others / 10) return;
  warning('L', kStyleNormal, "Large number of corrupt lines in %s %s: try different LOGFORMAT", kind,
          shown_entry_name(entry));
  if (!warning_enabled('L')) return;
  // The listing is gathered first, so that it goes out in one write as the
  // warning did; without the memory for that it is written as it comes.
  char* listing = nullptr;
  std::size_t size = 0;
  std::FILE* gathered = platform::open_memory_stream(&listing, &size);
  std::FILE* out = gathered != nullptr ? gathered : error_stream();
  std::fputs("    Current logfile format:\n", out);
  print_format_list(out, entry.formats);
  if (gathered == nullptr) return;
  if (std::fclose(gathered) == 0) write_error_text(listing, size);
  std::free(listing);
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

}  // namespace

const char* shown_entry_name(const LogfileEntry& entry) { return names_stdin(entry.name) ? "stdin" : entry.name; }

void write_entry_statistics(Settings& s, LogfileEntry& entry, bool is_logfile, const char* kind) {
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
}
