/*
 * Reads a cache file of earlier results back into the run's tables and into the totals of its
 * logfile entry. cache_read checks the header line and branches on its type digit: types 1 and 2
 * hold hourly totals by date, types 3 to 5 hold a totals line, from type 4 a date range, and then
 * time, item and range records. Each line is cut in place out of the caller's line buffer, split
 * into fields and checked before its figures are added. CacheRun carries the settings, the entry,
 * the line source and the date range through these steps. A bad header, totals line or date range
 * gives up the file, while a bad record costs a warning and the reading goes on.
 */
#include "input/cache_reader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/ascii.h"
#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "input/line_buffer.h"
#include "process/canonicalise.h"
#include "process/include_list.h"
#include "process/item_data.h"
#include "process/item_lookup.h"
#include "process/item_trees.h"
#include "process/regex.h"

namespace {

// Lines this long were not written by the analyser; they are skipped.
constexpr std::size_t kLongLine = 2048;
constexpr std::size_t kLongLineExcerpt = 70;
// Also the size of show_line's buffer, so no limit passed there may be larger than this.
constexpr std::size_t kLineExcerpt = 76;

constexpr DateCode kSlotMinutes = 5;
// 288 slots of 5 minutes make the 1440 minutes of a day.
constexpr uint32_t kSlotsPerDay = 288;
// A slot is dated by its first minute, so data that starts within its first
// five minutes belongs to it.
constexpr DateCode kSlotTolerance = 4;

// ---- Lines ----

// The lines of the file, read through the reader's line buffer and
// NUL-terminated in place. A line that does not fit the buffer comes back
// as its first part; the rest is skipped before the next line.
class CacheLines {
 public:
  CacheLines(LineBuffer& buffer, std::FILE* stream) : b_(buffer), stream_(stream) { start_new_file(b_); }

  // Hands out the next line without its line end, or false at the end of the stream. The pointer
  // leads into the buffer, so the line holds good only until the next call.
  bool next(char*& line, std::size_t& length) {
    if (skip_pending_) skip_rest_of_line();
    if (b_.cursor == nullptr || b_.cursor == b_.data_end) {
      if (buffer_fill(b_, stream_, b_.storage, kLineBufferSize) < 0) return false;
      b_.cursor = b_.buf_start;
    }
    b_.line_start = b_.cursor;
    char* newline = find_newline(b_.cursor);
    // The line may merely run past the data read so far. A refill moves it to the buffer's start
    // and reads on behind it; a line that already starts there has nothing to gain from one.
    if (newline == nullptr && b_.line_start != b_.buf_start) {
      buffer_refill(b_, stream_);
      newline = find_newline(b_.cursor);
    }
    ended_ = newline != nullptr;
    if (newline == nullptr) {
      // No line end: either the buffer is full of one line, or the file is cut off.
      newline = b_.data_end;
      // A full buffer means the line goes on in the stream, and its tail must not be taken for a
      // line of its own. With less data than that, the stream has ended.
      skip_pending_ = b_.data_end - b_.buf_start == kLineBufferSize;
    }
    char* start = b_.line_start;
    b_.cursor = newline < b_.data_end ? newline + 1 : b_.data_end;
    length = static_cast<std::size_t>(newline - start);
    // A line holding only a carriage return thus becomes an empty one.
    if (length > 0 && start[length - 1] == '\r') --length;
    // Overwrites the line end, or the byte at data_end when there is none, so the buffer needs
    // room for one byte past its data.
    start[length] = '\0';
    line = start;
    return true;
  }

  // Whether the line last read came with its line end: a file cut short
  // ends in a line without one.
  bool ended() const { return ended_; }

 private:
  char* find_newline(char* from) const {
    return static_cast<char*>(std::memchr(from, '\n', static_cast<std::size_t>(b_.data_end - from)));
  }

  // Fills the buffer afresh until a line end turns up and leaves the cursor behind it. If the
  // stream ends first, the cursor goes to data_end, which makes next() try one more fill and
  // report the end.
  void skip_rest_of_line() {
    skip_pending_ = false;
    while (buffer_fill(b_, stream_, b_.buf_start, kLineBufferSize) == 0) {
      char* newline = find_newline(b_.buf_start);
      if (newline != nullptr) {
        b_.cursor = newline + 1;
        return;
      }
    }
    b_.cursor = b_.data_end;
  }

  LineBuffer& b_;
  std::FILE* stream_;
  bool skip_pending_ = false;
  bool ended_ = false;
};

// ---- Fields ----

struct Field {
  const char* text;
  std::size_t length;
};

constexpr int kMaxFields = 16;

struct Fields {
  Field at[kMaxFields];
  // Comparing this with the expected number catches surplus fields too. Entries of `at` from this
  // number on are left unset, so test the count before looking at a field.
  int count;  // every field, also those past kMaxFields
};

// Empty fields count: "a", two separators and "b" make three fields, and an empty line makes one.
// The fields point into the line and are not terminated.
void split_fields(const char* line, std::size_t length, char separator, Fields& fields) {
  fields.count = 0;
  const char* end = line + length;
  const char* from = line;
  for (;;) {
    const auto* stop = static_cast<const char*>(std::memchr(from, separator, static_cast<std::size_t>(end - from)));
    const char* to = stop != nullptr ? stop : end;
    if (fields.count < kMaxFields) fields.at[fields.count] = Field{from, static_cast<std::size_t>(to - from)};
    ++fields.count;
    if (stop == nullptr) return;
    from = stop + 1;
  }
}


// An unsigned decimal count; one too large for the counters is no count.
bool read_count(const Field& field, uint32_t& value) {
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum, so the exact limit
  // can be tested after the loop.
  if (field.length == 0 || field.length > 10) return false;
  uint64_t n = 0;
  for (std::size_t i = 0; i < field.length; ++i) {
    if (!is_digit(field.text[i])) return false;
    n = n * 10 + static_cast<uint64_t>(field.text[i] - '0');
  }
  if (n > 0xFFFFFFFFu) return false;
  value = static_cast<uint32_t>(n);
  return true;
}

// The field ends at a separator or at the line's NUL, where the number stops.
bool read_bytes(const Field& field, double& value) {
  // strtod would also take leading blanks, a sign, "inf" or "nan"; asking for a digit first shuts
  // these out. Comparing `end` afterwards refuses trailing text such as in "12x".
  if (field.length == 0 || !is_digit(field.text[0])) return false;
  char* end = nullptr;
  value = std::strtod(field.text, &end);
  return end == field.text + field.length;
}

// Reads `count` fields from index `first` on. The caller must have checked that the line has them.
bool read_counts(const Fields& fields, int first, int count, uint32_t* values) {
  for (int i = 0; i < count; ++i) {
    if (!read_count(fields.at[first + i], values[i])) return false;
  }
  return true;
}

// ---- The reading of one file ----

struct CacheRun {
  Settings& s;
  LogfileEntry& entry;
  CacheLines& lines;
  int type;
  // The dates the file says it covers, both ends included. They stay at 0 and kNoUpperBound when
  // the file has no date line, which lets every date through.
  DateCode first;
  DateCode last;
  CanonParams params;
  DayPartCache days{};
  RegexMatch match{};
};

// Out of range is kept apart from corrupt only for the sake of its own warning; neither adds
// anything to the tables.
enum RecordResult { kRecordRead, kRecordCorrupt, kRecordOutOfRange };

// `message` must hold one %s, which receives the first `limit` bytes of the line at most.
void show_line(const char* message, const char* line, std::size_t length, std::size_t limit) {
  char excerpt[kLineExcerpt + 1];
  std::size_t shown = length < limit ? length : limit;
  std::memcpy(excerpt, line, shown);
  excerpt[shown] = '\0';
  warning('F', kStyleNormal, message, excerpt);
}

void warn_corrupt_file(const LogfileEntry& entry) {
  warning('F', kStyleNormal, "Cache file %s is corrupt: ignoring it", entry.name);
}

// The window's lower end is outside the week and its upper end inside it.
bool in_last_seven_days(const DateWindow& window, DateCode code) {
  return code > window.week_from && code <= window.week_to;
}

void widen_times(LogfileEntry& entry, DateCode code) {
  if (code < entry.earliest) entry.earliest = code;
  if (code > entry.latest) entry.latest = code;
}

int slots_per_day(const Settings& s) { return static_cast<int>(s.time_resolution); }

// ---- New style: time lines ----

RecordResult read_time_line(CacheRun& run, const Fields& fields) {
  uint32_t day = 0;
  uint32_t values[3] = {};
  uint32_t slot = 0;
  double bytes = 0;
  if (fields.count != 5 || !read_count(fields.at[0], day) || !read_count(fields.at[1], slot) ||
      slot >= kSlotsPerDay || !read_counts(fields, 2, 2, values) || !read_bytes(fields.at[4], bytes))
    return kRecordCorrupt;
  // Day 10 and slot 3 give 10 * 1440 + 15 = 14415. The sum is made in 64 bits because a large day
  // number would overflow a narrower one, and it is checked before it is narrowed.
  uint64_t minutes = static_cast<uint64_t>(day) * kMinutesPerDay + slot * kSlotMinutes;
  if (minutes > kNoUpperBound) return kRecordCorrupt;
  auto code = static_cast<DateCode>(minutes);
  // The test before the subtraction keeps the difference from going below zero. With first at
  // 14417, slot 14415 is 2 minutes early and is accepted; a slot at 14410 is 7 early and is
  // refused.
  if ((code < run.first && run.first - code > kSlotTolerance) || code > run.last) return kRecordOutOfRange;
  // The slot's start is moved to the true first date, so that the entry's earliest time does not
  // fall before the data began.
  if (code < run.first) code = run.first;
  // Likewise at the far end: a last date of 14418 lies in slot 14415, and the entry's latest time
  // should reach 14418.
  if (run.last - code <= kSlotTolerance) code = run.last;
  DateWindow& window = run.s.window;
  // A date outside the window the user asked for is no fault of the file, so the line is left out
  // without a warning.
  if (code < window.from || code > window.to) return kRecordRead;
  uint32_t requests = values[0];
  uint32_t pages = values[1];
  day_bucket_add(code, window, static_cast<int32_t>(requests), static_cast<int32_t>(pages), bytes,
                 slots_per_day(run.s));
  widen_times(run.entry, code);
  // Only the seven-day figures are added here. The overall requests and bytes came with the totals
  // line and would be counted twice.
  if (in_last_seven_days(window, code)) {
    run.entry.counts[kSuccessful7] += requests;
    run.entry.bytes7 += bytes;
  }
  return kRecordRead;
}

// ---- New style: item lines ----

// Where each count of an item line goes among the fourteen counters.
constexpr int kItemCountSlots[] = {0, 2, 4, 6, 8, 9, 10, 11, 12, 13};
// Files before type 5 have the first seven of these columns; the last three, the first dates, came
// with type 5.
constexpr int kOldItemCounts = 7;
constexpr int kItemCounts = 10;

enum CodeString : int { kSuccessCodes = 0, kFailureCodes = 1, kRedirectionCodes = 2 };

// Successes, redirections and failures, each with its own dates.
void add_item_counts(ItemData& record, const uint32_t c[kItemCounters], double bytes, const CodeStrings& codes) {
  // The order is requests, pages and the last and first dates, with a zero after each of the two
  // counts for the seven-day figure that the file does not hold.
  const uint32_t successes[kItemValues] = {c[0], 0, c[2], 0, c[8], c[11]};
  const uint32_t redirections[kItemValues] = {c[4], 0, c[2], 0, c[9], c[12]};
  const uint32_t failures[kItemValues] = {c[6], 0, c[2], 0, c[10], c[13]};
  // The bytes go with the successes alone; passing them in all three calls would offer them three
  // times.
  itemdata_add(record, successes, codes[kSuccessCodes], false, bytes);
  itemdata_add(record, redirections, codes[kRedirectionCodes], true, 0);
  itemdata_add(record, failures, codes[kFailureCodes], true, 0);
}

struct DerivedReportRow {
  ReportId report;
  DerivedIndex derived;
};
constexpr DerivedReportRow kDerivedReports[] = {
    {kSearchQueryReport, kDerivedSearchQueries},
    {kSearchWordReport, kDerivedSearchWords},
    {kBrowserSummary, kDerivedBrowserSummaries},
    {kOperatingSystemReport, kDerivedOperatingSystems},
};

// Null for a report that has no derived items, which the caller has to test for.
DerivedItems* derived_of_report(const Settings& s, ReportId report) {
  for (const DerivedReportRow& row : kDerivedReports) {
    if (row.report == report) return s.rep.derived[row.derived];
  }
  return nullptr;
}

// The lowest memory level keeps no table of the kind: the item goes only to
// the trees and derived items built from it.
void hand_on_item(CacheRun& run, uint8_t kind, char* name, const uint32_t counts[kItemCounters], double bytes) {
  // One dummy entry serves every such item, so its counters and bytes are cleared before this
  // item's are added; otherwise each item would carry the sums of those before it.
  Settings& s = run.s;
  HashEntry& dummy = *cache_dummy_entry;
  auto& record = *static_cast<ItemData*>(dummy.data);
  std::memset(record.counters, 0, kItemCounters * sizeof(uint32_t));
  record.bytes = record.bytes7 = 0;
  add_item_counts(record, counts, bytes, s.code_strings[kind]);
  dummy.name = name;
  const CodeStrings* codes = &s.code_strings[kind];
  // The list ends at the first value that is not below kReportCount, and a null pointer is an
  // empty list. It covers all kinds of item, hence the test of the kind inside the loop.
  for (const ReportId* r = s.lowmem_tree_reports; r != nullptr && *r < kReportCount; ++r) {
    if (report_item_kind[*r] == kind)
      tree_add_name(*s.rep.trees[generic_index(*r)], name, &record, false, codes, s.counter_count[kind]);
  }
  for (const ReportId* r = s.lowmem_derived_reports; r != nullptr && *r < kReportCount; ++r) {
    DerivedItems* derived = derived_of_report(s, *r);
    if (report_item_kind[*r] == kind && derived != nullptr)
      derived_add(*derived, dummy, run.params, codes, s.counter_count[kind]);
  }
}

// Files one item under its kind. Below memory level 2 item_lookup gets the name with its page
// status open and its aliases; at level 2 both are dealt with here first; from level 3 on no table
// is touched.
void store_item(CacheRun& run, uint8_t kind, const Field& name, const uint32_t counts[kItemCounters], double bytes) {
  Settings& s = run.s;
  char* carved = pool_copy(cache_name_pool, name.text, name.length);
  ItemLookup where{&cache_name_pool, &s.item_tables[kind], s.counter_count[kind], s.item_include[kind], kPageUnknown,
                   s.page_include, s.item_alias[kind], &run.params, kind};
  uint8_t level = s.lowmem[kind];
  // Testing the name before the lookup keeps an excluded item out of the table altogether, and its
  // copy goes back to the pool.
  if (level >= 2) {
    bool page = is_page(carved, s.page_include, static_cast<ItemKind>(kind), run.match);
    if (!is_included(carved, page, s.item_include[kind], run.match)) {
      pool_undo(cache_name_pool);
      return;
    }
    if (level >= 3) {
      hand_on_item(run, kind, carved, counts, bytes);
      // The copy was needed only while the trees and derived items were being fed, so dummy.name
      // must not be used after this.
      pool_undo(cache_name_pool);
      return;
    }
    where.page_hint = page ? kIsPage : kNotPage;
    where.aliases = nullptr;
  }
  auto* record = static_cast<ItemData*>(item_lookup(where, true)->data);
  // unwanted_item is a shared marker recognised by its address, not a record to add counts to.
  if (record != unwanted_item) add_item_counts(*record, counts, bytes, s.code_strings[kind]);
}

// Fields: kind digit, the counts, bytes, name. That makes 13 fields for type 5 and 10 for types 3
// and 4.
RecordResult read_item_line(CacheRun& run, const Fields& fields) {
  int count = run.type >= 5 ? kItemCounts : kOldItemCounts;
  // read_record has already found a digit here, so testing the upper end is enough to keep the
  // kind between 0 and 5, and with it the index into the tables by kind.
  if (fields.count != count + 3 || fields.at[0].length != 1 || fields.at[0].text[0] > '5') return kRecordCorrupt;
  uint32_t values[kItemCounts] = {};
  double bytes = 0;
  if (!read_counts(fields, 1, count, values) || !read_bytes(fields.at[count + 1], bytes)) return kRecordCorrupt;
  uint32_t counts[kItemCounters] = {};
  // The file's columns are packed, the counters are not: the fifth value, for example, goes to
  // counter 8. Counters without a column stay zero.
  for (int i = 0; i < count; ++i) counts[kItemCountSlots[i]] = values[i];
  if (count == kOldItemCounts) {
    // No first dates were written: the last dates stand in for them.
    counts[11] = counts[8];
    counts[12] = counts[9];
    counts[13] = counts[10];
  }
  store_item(run, static_cast<uint8_t>(fields.at[0].text[0] - '0'), fields.at[count + 2], counts, bytes);
  return kRecordRead;
}

// ---- New style: range lines ----

struct RangeRow {
  char letter;
  NumericBin* Settings::*table;
  uint32_t limit;     // the key is below it
  bool keyed_by_bin;  // the key is a bin of the table rather than a value
  bool two_counts;    // requests and pages, or requests only
};

constexpr RangeRow kRangeRows[] = {
    {'z', &Settings::size_bins, 11, true, true},
    {'c', &Settings::status_bins, 600, false, false},
    {'P', &Settings::proctime_bins, 300002, false, true},
};

const RangeRow* range_row(char letter) {
  for (const RangeRow& row : kRangeRows) {
    if (row.letter == letter) return &row;
  }
  return nullptr;
}

// Counts the bins up to and including the catch-all, whose negative bound ends the table. Bounds
// 10, 100 and -1 give 3, so the keys 0 to 2 are valid.
uint32_t bin_count(const NumericBin* table) {
  uint32_t count = 0;
  while (table[count].bound > -0.5) ++count;
  return count + 1;
}

// A size class stands for its own bin; the catch-all bin's bound is only a
// marker, so its class goes past every bound.
double bin_value(const NumericBin* table, uint32_t bin) {
  return table[bin].bound > -0.5 ? table[bin].bound : HUGE_VAL;
}

// Fields: letter, key, requests, then pages if the row has two counts, the date, and bytes again
// only with two counts.
RecordResult read_range_line(CacheRun& run, const RangeRow& row, const Fields& fields) {
  int expected = row.two_counts ? 6 : 4;
  uint32_t key = 0;
  uint32_t values[3] = {};
  double bytes = 0;
  int counts = row.two_counts ? 3 : 2;
  if (fields.count != expected || !read_count(fields.at[1], key) || key >= row.limit ||
      !read_counts(fields, 2, counts, values) || (row.two_counts && !read_bytes(fields.at[5], bytes)))
    return kRecordCorrupt;
  NumericBin* table = run.s.*row.table;
  // row.limit is fixed, but the table may be shorter; without this test bin_value would read past
  // its end.
  if (row.keyed_by_bin && key >= bin_count(table)) return kRecordCorrupt;
  // range_add looks for a bin by value, so a bin number is first turned into a value that leads
  // back to the same bin.
  double value = row.keyed_by_bin ? bin_value(table, key) : key;
  const uint32_t added[4] = {values[0], 0, row.two_counts ? values[1] : 0, 0};
  const double added_bytes[2] = {bytes, 0};
  // The date is the last of the values read: the third with pages, the second without.
  range_add(table, value, added, added_bytes, values[counts - 1]);
  return kRecordRead;
}

// ---- New style: the records ----

RecordResult read_record(CacheRun& run, const char* line, std::size_t length) {
  // A NUL inside the line would cut short the item's name, the numbers and the warning's excerpt,
  // all of which are handled as C strings.
  if (std::memchr(line, '\0', length) != nullptr) return kRecordCorrupt;
  Fields fields;
  split_fields(line, length, '\t', fields);
  // The first two bytes decide the kind of line. Two digits mean a time line, so a day number
  // needs at least two digits; one digit and a tab mean an item line.
  if (length >= 2 && is_digit(line[0]) && is_digit(line[1])) return read_time_line(run, fields);
  if (length >= 2 && is_digit(line[0]) && line[1] == '\t') return read_item_line(run, fields);
  const RangeRow* row = length >= 2 && line[1] == '\t' ? range_row(line[0]) : nullptr;
  if (row != nullptr) return read_range_line(run, *row, fields);
  return kRecordCorrupt;
}

void read_records(CacheRun& run) {
  char* line = nullptr;
  std::size_t length = 0;
  // An empty line ends the records, as does the end of the stream; whatever follows it is not
  // read.
  while (run.lines.next(line, length) && length > 0) {
    if (length >= kLongLine) {
      show_line("Ignoring long line in cache file starting\n%s", line, length, kLongLineExcerpt);
      continue;
    }
    RecordResult result = read_record(run, line, length);
    if (result == kRecordCorrupt)
      show_line("Ignoring corrupt line in cache file looking like\n%s", line, length, kLineExcerpt);
    if (result == kRecordOutOfRange)
      show_line("Ignoring line in cache file with out-of-range dates looking like\n%s", line, length, kLineExcerpt);
  }
}

// The totals of a T line: status not given, informational, successful,
// successful pages (read, and counted nowhere), redirected, failed.
constexpr int kNotCounted = -1;
// In the order of the line's columns, so the length must stay equal to kTotals.
constexpr int kTotalCounters[] = {kNoStatus, kInformational, kSuccessful, kNotCounted, kRedirected, kFailed};
constexpr int kTotals = 6;

bool read_totals(CacheRun& run, uint32_t totals[kTotals], double& bytes) {
  char* line = nullptr;
  std::size_t length = 0;
  // A line without its line end may have lost digits and still parse, as 1234 cut to 12 would, so
  // it is not believed.
  if (!run.lines.next(line, length) || !run.lines.ended()) return false;
  Fields fields;
  split_fields(line, length, '\t', fields);
  return fields.count == kTotals + 2 && fields.at[0].length == 1 && line[0] == 'T' &&
         read_counts(fields, 1, kTotals, totals) && read_bytes(fields.at[kTotals + 1], bytes);
}

bool read_date_range(CacheRun& run) {
  char* line = nullptr;
  std::size_t length = 0;
  if (!run.lines.next(line, length) || !run.lines.ended()) return false;
  Fields fields;
  split_fields(line, length, '\t', fields);
  uint32_t range[2] = {};
  if (fields.count != 3 || fields.at[0].length != 1 || line[0] != 'D' || !read_counts(fields, 1, 2, range))
    return false;
  run.first = range[0];
  run.last = range[1];
  // A range that runs backwards counts as corrupt; the slot arithmetic in read_time_line relies on
  // last not being below first.
  return run.last >= run.first;
}

// Counters 11 to 13: the first dates of successes, redirections, failures.
bool first_dates_kept(const Settings& s) {
  for (int kind = 0; kind < kItemKinds; ++kind) {
    for (int counter = 11; counter <= 13; ++counter) {
      // 255 marks a counter that has no slot in the records of this kind.
      if (s.counter_slots[kind][counter] != 255) return true;
    }
  }
  return false;
}

void read_new_style(CacheRun& run) {
  LogfileEntry& entry = run.entry;
  uint32_t totals[kTotals] = {};
  double bytes = 0;
  // Totals and date range are both checked before anything is added, so a file found corrupt here
  // leaves the entry and the tables as they were.
  if (!read_totals(run, totals, bytes)) return warn_corrupt_file(entry);
  if (run.type < 5 && first_dates_kept(run.s))
    warning('M', kStyleNormal,
            "Old-style cache file %s doesn't contain data on first-request times of items; so these may be "
            "overestimated",
            entry.name);
  run.first = 0;
  run.last = kNoUpperBound;
  if (run.type >= 4 && !read_date_range(run)) return warn_corrupt_file(entry);
  // Data that ends by week_from has no part in the last seven days, so its zeros are right. An
  // open range says nothing about where the data ends, so no warning is given for it.
  if (run.s.window.week_from < run.last && run.last != kNoUpperBound)
    warning('M', kStyleNormal,
            "Cache file %s doesn't contain last-seven-day statistics; so these may be underestimated", entry.name);
  for (int i = 0; i < kTotals; ++i) {
    if (kTotalCounters[i] != kNotCounted) entry.counts[kTotalCounters[i]] += totals[i];
  }
  entry.bytes += bytes;
  read_records(run);
}

// ---- Old style ----

constexpr int kSlotsPerHour = 12;

// Reads exactly `count` digits; the caller makes sure that the text is that long.
bool read_digits(const char* text, int count, unsigned& value) {
  value = 0;
  for (int i = 0; i < count; ++i) {
    if (!is_digit(text[i])) return false;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return true;
}

// The colon-separated fields after the line's date.
class ColonFields {
 public:
  ColonFields(const char* from, const char* end) : next_(from), end_(end) {}
  bool take(Field& field) {
    // next_ becomes null after the last field. A colon at the very end therefore still yields one
    // empty field before take() fails.
    if (next_ == nullptr) return false;
    const auto* stop = static_cast<const char*>(std::memchr(next_, ':', static_cast<std::size_t>(end_ - next_)));
    const char* to = stop != nullptr ? stop : end_;
    field = Field{next_, static_cast<std::size_t>(to - next_)};
    next_ = stop != nullptr ? stop + 1 : nullptr;
    return true;
  }

 private:
  const char* next_;
  const char* end_;
};

struct HourTotals {
  uint32_t requests;
  uint32_t pages;
  double bytes;
};

// The hour's totals go to its twelve slots in near-equal shares.
void spread_hour(CacheRun& run, DateCode hour_code, const HourTotals& hour) {
  DateWindow& window = run.s.window;
  for (uint64_t j = 0; j < kSlotsPerHour; ++j) {
    DateCode code = hour_code + static_cast<DateCode>(j) * kSlotMinutes;
    // Each share is the difference of two rounded running sums, so the twelve always add up to the
    // total. For 30 requests the sums are 2, 5, 7, 10 and so on, which gives shares of 2, 3, 2, 3.
    // The 64-bit j keeps the products from overflowing.
    auto share = [j](uint64_t total) { return (j + 1) * total / kSlotsPerHour - j * total / kSlotsPerHour; };
    double bytes = static_cast<double>(j + 1) * hour.bytes / kSlotsPerHour -
                   static_cast<double>(j) * hour.bytes / kSlotsPerHour;
    if (code >= window.from && code <= window.to)
      day_bucket_add(code, window, static_cast<int32_t>(share(hour.requests)), static_cast<int32_t>(share(hour.pages)),
                     bytes, slots_per_day(run.s));
    widen_times(run.entry, code);
  }
  LogfileEntry& entry = run.entry;
  entry.counts[kSuccessful] += hour.requests;
  entry.bytes += hour.bytes;
  // The whole hour is judged by the start of its last slot, 55 minutes in, and is counted in the
  // seven days entirely or not at all.
  if (in_last_seven_days(window, hour_code + (kSlotsPerHour - 1) * kSlotMinutes)) {
    entry.counts[kSuccessful7] += hour.requests;
    entry.bytes7 += hour.bytes;
  }
}

enum OldLineResult { kOldLineRead, kOldLineCorrupt, kOldLineIncomplete, kOldFileEnds };

// The line is a date as yyyymmddhh, a colon, and then requests, pages if the type has them, and
// bytes for each hour up to 23. "1999010122:5:100:*" without pages gives hour 22 five requests and
// 100 bytes, and the star then ends the file.
OldLineResult read_old_line(CacheRun& run, const char* line, std::size_t length, bool with_pages) {
  unsigned year = 0, month = 0, day = 0, hour = 0;
  if (length < 11 || line[10] != ':' || !read_digits(line, 4, year) || !read_digits(line + 4, 2, month) ||
      !read_digits(line + 6, 2, day) || !read_digits(line + 8, 2, hour))
    return kOldLineCorrupt;
  DateCode hour_code = 0;
  // The month is passed counting from zero; month 0 is refused first because the unsigned
  // subtraction would wrap.
  if (month == 0 || date_code_from_fields(hour_code, run.s.window, hour, 0, day, month - 1, year, 0, run.days) < 0)
    return kOldLineCorrupt;
  ColonFields fields(line + 11, line + length);
  for (; hour < 24; ++hour, hour_code += 60) {
    Field requests{}, pages{}, bytes{};
    // Hours already taken from this line stay counted when a later one turns out to be missing or
    // unreadable.
    if (!fields.take(requests)) return kOldLineIncomplete;
    if (requests.length == 1 && requests.text[0] == '*') return kOldFileEnds;
    HourTotals totals{0, 0, 0};
    if (!read_count(requests, totals.requests)) return kOldLineIncomplete;
    if (with_pages && (!fields.take(pages) || !read_count(pages, totals.pages))) return kOldLineIncomplete;
    if (!fields.take(bytes) || !read_bytes(bytes, totals.bytes)) return kOldLineIncomplete;
    spread_hour(run, hour_code, totals);
  }
  return kOldLineRead;
}

void read_old_style(CacheRun& run) {
  char* line = nullptr;
  std::size_t length = 0;
  bool with_pages = run.type == 2;
  // Unlike in the newer types, an empty line does not end the reading: it is too short for a date
  // and is reported as corrupt.
  while (run.lines.next(line, length)) {
    OldLineResult result = std::memchr(line, '\0', length) != nullptr ? kOldLineCorrupt
                                                                       : read_old_line(run, line, length, with_pages);
    if (result == kOldFileEnds) return;
    if (result == kOldLineCorrupt)
      show_line("Ignoring corrupt line in cache file looking like\n%s", line, length, kLineExcerpt);
    if (result == kOldLineIncomplete)
      show_line("Incomplete line in cache file looking like\n%s", line, length, kLineExcerpt);
  }
}

// ---- The header ----

constexpr char kHeaderStart[] = "CACHE type ";
constexpr char kHeaderMaker[] = " produced by quorix";
constexpr std::size_t kTypeAt = sizeof kHeaderStart - 1;

bool is_cache_header(const char* line, std::size_t length) {
  // The NUL counted in sizeof kHeaderMaker makes up for the type digit, so the least length is 11
  // + 1 + 19 = 31. Text after the maker's name is allowed.
  return length >= kTypeAt + sizeof kHeaderMaker && std::memcmp(line, kHeaderStart, kTypeAt) == 0 &&
         line[kTypeAt] > '0' && std::memcmp(line + kTypeAt + 1, kHeaderMaker, sizeof kHeaderMaker - 1) == 0;
}

CanonParams canon_params(const Settings& s) {
  CanonParams params;
  // A null suffix becomes an empty string, so that users of the parameters need no null test.
  params.dirsuffix = s.dirsuffix != nullptr ? s.dirsuffix : "";
  params.dirsuffix_len = s.dirsuffix_len;
  params.usercase = s.usercase;
  params.searchchar_floor = s.searchchar_floor;
  params.multibyte = s.rep.multibyte != 0;
  return params;
}

}  // namespace

// Adds to the first bin whose bound is not below the value: with bounds 10, 100 and -1, the value
// 10 goes to the first bin, 11 to the second and 101 to the last. Bounds must ascend, and the
// table must end in a bin with a negative bound, which stops the search and takes the rest. The
// one date can move both ends of the bin's dates.
void range_add(NumericBin* table, double value, const uint32_t counts[4], const double bytes[2], DateCode date) {
  NumericBin* bin = table;
  while (bin->bound > -0.5 && bin->bound < value) ++bin;
  bin->reqs += counts[0];
  bin->reqs7 += counts[1];
  bin->pages += counts[2];
  bin->pages7 += counts[3];
  bin->bytes += bytes[0];
  bin->bytes7 += bytes[1];
  if (date > bin->last_date) bin->last_date = date;
  if (date < bin->first_date) bin->first_date = date;
}

void cache_read(Settings& s, LineBuffer& buffer, std::FILE* stream, LogfileEntry& entry) {
  CacheLines lines(buffer, stream);
  char* line = nullptr;
  std::size_t length = 0;
  if (!lines.next(line, length) || !is_cache_header(line, length)) {
    warning('F', kStyleNormal, "%s is not an quorix cache file: ignoring it", entry.name);
    return;
  }
  char type = line[kTypeAt];
  // The header check sets no upper limit for the type character, so anything past 5 is turned away
  // here, before it is used as a number.
  if (type >= '6') {
    warning('F', kStyleNormal, "Can't understand cache file %s written by a later version of quorix: ignoring it",
            entry.name);
    return;
  }
  CacheRun run{s, entry, lines, type - '0', 0, kNoUpperBound, canon_params(s)};
  if (run.type <= 2) return read_old_style(run);
  read_new_style(run);
}
