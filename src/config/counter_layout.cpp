/*
 * Works out which counters each item kind must keep, packs those into consecutive slots and writes
 * the code strings that tell itemdata_add which source value goes to which slot. The three steps
 * pass their results through Settings: needed_counters feeds counter_slots, which feeds
 * code_strings, so they must run in that order. The choice depends on the report, sort, floor,
 * column, chart and cache settings, so a change to these after the layout has no effect on it
 * until it is done again.
 */
#include "config/counter_layout.h"

#include <cstring>

#include "config/arg_messages.h"

namespace {

// Counter positions.
enum : uint8_t {
  kRequests = 0, kRequests7, kPages, kPages7, kRedirections, kRedirections7, kFailures, kFailures7,
  kLastSuccess, kLastRedirection, kLastFailure, kFirstSuccess, kFirstRedirection, kFirstFailure,
};
constexpr uint8_t kNoSlot = 255;
constexpr uint8_t kCodeStringEnd = 255;

// A cache file written later needs every plain count and every date.
constexpr uint8_t kCachedCounters[] = {kRequests,        kPages,       kRedirections, kFailures,         kLastSuccess,
                                       kLastRedirection, kLastFailure, kFirstSuccess, kFirstRedirection, kFirstFailure};

// One code string: the counters it fills, each with the source value
// itemdata_add takes it from.
struct CodeStringRow {
  uint8_t counters[6];
  uint8_t sources[6];
  // Unused array entries are zero, which is also kRequests, so this count and not a value must end
  // the loop.
  int count;
};

constexpr CodeStringRow kCodeStrings[3] = {
    {{kRequests, kRequests7, kPages, kPages7, kLastSuccess, kFirstSuccess}, {0, 1, 2, 3, 4, 5}, 6},
    {{kFailures, kFailures7, kLastFailure, kFirstFailure}, {0, 1, 4, 5}, 4},
    {{kRedirections, kRedirections7, kLastRedirection, kFirstRedirection}, {0, 1, 4, 5}, 4},
};

void mark_report_counters(Settings& s, ReportId id) {
  const ReportSettings& rep = s.rep;
  int g = generic_index(id);
  // The row belongs to the item kind, so marks from reports of the same kind add up; nothing is
  // cleared here.
  uint8_t* needed = s.needed_counters[report_item_kind[id]];
  // The report's own counters: plain count, seven-day count, last date, first date.
  const uint8_t* own = report_counter_index[g];
  needed[own[0]] = 1;
  // The chart must stay last, as the date tests below skip index 4.
  const uint8_t choices[] = {rep.floor[g].criterion, rep.sortby[g], rep.sub_floor[g].criterion, rep.sub_sortby[g],
                             rep.chart[g]};
  for (int i = 0; i < 5; ++i) {
    uint8_t method = choices[i];
    if (method == kSortRequests7) needed[own[1]] = 1;
    if (method == kSortPages) needed[kPages] = 1;
    if (method == kSortPages7) needed[kPages7] = 1;
    // A chart of 8 is no chart, not one by last date.
    if (i < 4 && method == kSortLastDate) needed[own[2]] = 1;
    if (i < 4 && method == kSortFirstDate) needed[own[3]] = 1;
  }
  for (const uint8_t* code = rep.cols[id].codes; *code != kColumnEnd; ++code) {
    switch (*code) {
      case kColRequests7: case kColRequests7Share: needed[own[1]] = 1; break;
      case kColPages: case kColPagesShare: needed[kPages] = 1; break;
      case kColPages7: case kColPages7Share: needed[kPages7] = 1; break;
      case kColLastDate: case kColLastTime: needed[own[2]] = 1; break;
      case kColFirstDate: case kColFirstTime: needed[own[3]] = 1; break;
      default: break;
    }
  }
  if (rep.reportspan) needed[own[2]] = needed[own[3]] = 1;
}

void mark_needed_counters(Settings& s) {
  std::memset(s.needed_counters, 0, sizeof s.needed_counters);
  if (!same_word(s.rep.cacheoutfile, "none")) {
    for (auto& kind : s.needed_counters) {
      for (uint8_t counter : kCachedCounters) kind[counter] = 1;
    }
  }
  // Comes after the cache marking, so a run that writes a cache file but no report still keeps its
  // counters.
  if (s.rep.output == kOutputNone) return;
  for (int id = kFirstGenericReport; id <= kOperatingSystemReport; ++id) {
    if (s.rep.report_on[id]) mark_report_counters(s, static_cast<ReportId>(id));
  }
  // Files and hosts always count their requests, whatever the reports.
  for (ItemKind kind : {kFileItem, kHostItem}) {
    s.needed_counters[kind][kRequests] = 1;
    s.needed_counters[kind][kRequests7] = 1;
  }
}

void place_counters(Settings& s, int kind) {
  uint8_t next = 0;
  // If counters 0, 1 and 8 are needed they get slots 0, 1 and 2; the others get 255, and the count
  // is 3.
  for (int counter = 0; counter < kItemCounters; ++counter)
    s.counter_slots[kind][counter] = s.needed_counters[kind][counter] ? next++ : kNoSlot;
  s.counter_count[kind] = next;
}

// Each string is a run of slot and source pairs ended by 255. With requests, seven-day requests
// and last success kept, the first is 0 0 1 1 2 4 255 and the other two hold 255 alone. A full
// first string takes 13 bytes.
void write_code_strings(Settings& s, int kind) {
  for (int string = 0; string < 3; ++string) {
    const CodeStringRow& row = kCodeStrings[string];
    uint8_t* out = s.code_strings[kind][string];
    for (int i = 0; i < row.count; ++i) {
      uint8_t slot = s.counter_slots[kind][row.counters[i]];
      if (slot == kNoSlot) continue;
      *out++ = slot;
      *out++ = row.sources[i];
    }
    *out = kCodeStringEnd;
  }
}

}  // namespace

void lay_out_counters(Settings& s) {
  mark_needed_counters(s);
  for (int kind = 0; kind < kItemKinds; ++kind) {
    place_counters(s, kind);
    write_code_strings(s, kind);
  }
}
