/*
 * Checks a filled settings record field by field and ends the process at the first value outside
 * its permitted set. check_settings runs one pass per group of fields; the passes hand their
 * conditions to expect, which calls wrong when one fails. Nothing is returned or collected, so
 * coming back from check_settings means the record passed. The passes only read, and besides the
 * record they look at the globals g_run and g_diag, which should therefore belong to the same run.
 */
#include "settings_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "base/diagnostics.h"
#include "process/alias_list.h"
#include "process/include_list.h"
#include "process/regex.h"
#include "records/run_values.h"

namespace {

[[noreturn]] void wrong(const char* field, int index, int value) {
  std::fprintf(stderr, "settings_check: %s[%d] holds %d, which no command stores\n", field, index, value);
  std::abort();
}

bool one_of(int value, std::initializer_list<int> allowed) {
  for (int a : allowed) {
    if (value == a) return true;
  }
  return false;
}

// Does not come back when the condition fails, so later code may lean on it: check_include_list
// hands a pattern to regex_prefix_length only after the expect that refuses a null one.
void expect(bool holds, const char* field, int index, int value) {
  if (!holds) wrong(field, index, value);
}

void expect_on_off(const char* field, int index, uint8_t value) { expect(value <= 1, field, index, value); }

void check_report_order(const ReportSettings& r) {
  bool placed[kReportCount] = {};
  for (int i = 0; i < kReportCount; ++i) {
    int id = r.report_order[i];
    // The range test comes first, so an id of kReportCount or more never indexes placed. With
    // repeats refused too, a full pass means the order names each report once: for three reports 2
    // 0 1 passes, while 2 0 2 fails at index 2.
    expect(id < kReportCount && !placed[id], "report_order", i, id);
    placed[id] = true;
  }
  expect(r.report_order[kReportCount] == kReportOrderEnd, "report_order", kReportCount,
         r.report_order[kReportCount]);
}

void check_columns(const ReportSettings& r) {
  for (int report = 0; report < kReportCount; ++report) {
    const uint8_t* codes = r.cols[report].codes;
    // kColumnEnd both ends a list and lies one above the highest column code, so it can size this
    // array. Codes start at 1, which leaves element 0 unused.
    bool seen[kColumnEnd] = {};
    int i = 0;
    // At most kMaxColumns codes may precede the end mark, so its last possible place is index
    // kMaxColumns. Testing i first keeps the loop from reading past that; with no end mark i stops
    // at kMaxColumns + 1 and the expect after the loop fails.
    for (; i <= kMaxColumns && codes[i] != kColumnEnd; ++i) {
      expect(codes[i] >= 1 && codes[i] < kColumnEnd && !seen[codes[i]], "cols", report, codes[i]);
      seen[codes[i]] = true;
    }
    expect(i <= kMaxColumns, "cols (no end)", report, i);
  }
}

void check_sorting(const ReportSettings& r) {
  std::initializer_list<int> sorts = {kSortRequests, kSortRequests7, kSortPages,        kSortPages7, kSortLastDate,
                                      kSortFirstDate, kSortBytes,    kSortBytes7,       kSortAlphabetical,
                                      kSortRandom};
  // The sort methods without alphabetical and random, which give no figure to compare with a
  // floor.
  std::initializer_list<int> floors = {kSortRequests, kSortRequests7, kSortPages,  kSortPages7,
                                       kSortLastDate, kSortFirstDate, kSortBytes,  kSortBytes7};
  for (int g = 0; g < kGenericReportCount; ++g) {
    expect(one_of(r.sortby[g], sorts), "sortby", g, r.sortby[g]);
    expect(r.sub_sortby[g] == kSortNone || one_of(r.sub_sortby[g], sorts), "sub_sortby", g, r.sub_sortby[g]);
    expect(one_of(r.chart[g], {kChartOff, kChartBySort, kSortRequests, kSortRequests7, kSortPages, kSortPages7,
                               kSortBytes, kSortBytes7}),
           "chart", g, r.chart[g]);
    for (const FloorSpec* floor : {&r.floor[g], &r.sub_floor[g]}) {
      expect(floor->criterion == kSortNone || one_of(floor->criterion, floors), "floor criterion", g,
             floor->criterion);
      bool sized = floor->criterion == kSortBytes || floor->criterion == kSortBytes7;
      char q = floor->qualifier;
      // A size letter is accepted only with a byte criterion: 'M' passes with kSortBytes and fails
      // with kSortRequests.
      expect(q == 0 || q == '%' || q == ':' || (sized && std::strchr("kMGTPEZY", q) != nullptr), "floor qualifier",
             g, q);
    }
  }
}

void check_switches(const Settings& s) {
  const ReportSettings& r = s.rep;
  for (int id = 0; id < kReportCount; ++id) expect_on_off("report_on", id, r.report_on[id]);
  for (int t = 0; t < kTimeReportCount; ++t) {
    expect_on_off("back", t, r.back[t]);
    // strchr also finds the null that ends its string, so a zero letter would pass the first test;
    // the second one refuses it.
    expect(std::strchr("RPBrpb", r.graph[t]) != nullptr && r.graph[t] != 0, "graph", t, r.graph[t]);
  }
  // These flags share one label, so a failure prints switch[0] whichever of them it was.
  for (uint8_t flag : {r.lastseven, r.runtime, r.reportspan, r.descriptions, r.rawbytes, r.norobots,
                       s.searchcharconvert, s.case_insensitive, s.usercase, g_run.settings_requested, g_diag.cgi})
    expect_on_off("switch", 0, flag);
  expect(r.gotos <= 2, "gotos", 0, r.gotos);
  expect(r.weekbeginson <= 6, "weekbeginson", 0, r.weekbeginson);
  expect(r.output <= kOutputNone, "output", 0, r.output);
  expect(r.barstyle >= 'a' && r.barstyle <= 'h', "barstyle", 0, r.barstyle);
  expect(g_run.dns_level <= 3, "dns_level", 0, g_run.dns_level);
  for (int kind = 0; kind < kItemKinds; ++kind) expect(s.lowmem[kind] <= 3, "lowmem", kind, s.lowmem[kind]);
  for (int32_t offset : {g_run.timeoffset, g_run.logtimeoffset})
    expect(offset >= -40320 && offset <= 40320, "time offset", 0, offset);
}

void check_status_table(const Settings& s) {
  for (int code = 0; code < kStatusCodes; ++code)
    expect(one_of(s.status_table[code], {kStatusIncluded, kStatusExcluded, kStatusUnset}), "status_table", code,
           s.status_table[code]);
  // Codes 1 to 99 must be excluded, a stricter rule than the three values allowed above; code 0 is
  // not held to it. A failure here prints 0 rather than the value found.
  for (int code = 1; code < 100; ++code) expect(s.status_table[code] == kStatusExcluded, "status_table", code, 0);
  // The element after the last code is not a status but an on/off switch.
  expect_on_off("304ISSUCCESS", 0, s.status_table[kStatusCodes]);
}

void check_include_list(const IncludeEntry* list, int index) {
  for (const IncludeEntry* e = list; e != nullptr; e = e->next) {
    bool is_regex = e->type == kIncludeRegex || e->type == kExcludeRegex;
    expect(one_of(e->type, {kIncludeRegex, kIncludeWildcard, kExcludeWildcard, kExcludeRegex}), "include type",
           index, e->type);
    // The entry's type, its compiled regex and the prefix in its pattern text must agree on
    // whether it is a regular expression.
    expect(e->pattern != nullptr && is_regex == (e->regex != nullptr), "include regex", index, e->type);
    expect(is_regex == (regex_prefix_length(e->pattern) != 0), "include regex prefix", index, e->type);
  }
}

void check_alias_list(const AliasEntry* list, int index) {
  for (const AliasEntry* a = list; a != nullptr; a = a->next) {
    expect(a->from != nullptr && a->is_regex == (a->regex != nullptr ? 1 : 0), "alias regex", index, a->is_regex);
    expect(a->to != nullptr, "alias template", index, 0);
    for (const SubstSegment* segment = a->to; segment != nullptr; segment = segment->next) {
      // A slot of -1 means no capture. Otherwise it is even, and it and the next element must both
      // fit in the match vector: slot 4 needs elements 4 and 5.
      int slot = segment->capture;
      expect(segment->text != nullptr && (slot == -1 || (slot >= 0 && slot + 1 < kMatchVectorSize && slot % 2 == 0)),
             "alias capture slot", index, slot);
    }
  }
}

void check_lists(const Settings& s) {
  // The index runs on from list to list, so a failure can be traced: 0 to 3 are the four single
  // lists and item_include starts at 4. It restarts at 0 for the aliases.
  int index = 0;
  for (const IncludeEntry* list : {s.page_include, s.args_include, s.refargs_include, s.robot_include})
    check_include_list(list, index++);
  for (const IncludeEntry* list : s.item_include) check_include_list(list, index++);
  for (const IncludeEntry* list : s.report_include) check_include_list(list, index++);
  for (const IncludeEntry* list : s.link_include) check_include_list(list, index++);
  index = 0;
  for (const AliasEntry* list : s.item_alias) check_alias_list(list, index++);
  for (const AliasEntry* list : s.report_alias) check_alias_list(list, index++);
  for (const LogfileEntry* files : {s.logfiles, s.cachefiles}) {
    for (const LogfileEntry* f = files; f != nullptr; f = f->next) {
      expect(f->name != nullptr && f->formats != nullptr, "logfile", 0, 0);
      // vhost_pos must be the offset of the first %v in the prefix, or -1 with no prefix or no %v
      // in it: "/www/%v" gives 5.
      int vhost = f->prefix != nullptr && std::strstr(f->prefix, "%v") != nullptr
                      ? static_cast<int>(std::strstr(f->prefix, "%v") - f->prefix)
                      : -1;
      expect(f->vhost_pos == vhost, "logfile vhost_pos", 0, f->vhost_pos);
    }
  }
}

}  // namespace

void check_settings(const Settings& s) {
  check_report_order(s.rep);
  check_columns(s.rep);
  check_sorting(s.rep);
  check_switches(s);
  check_status_table(s);
  check_lists(s);
}
