/*
 * Keeps one global tally of what became of each listed item and turns it into text: a dry run's
 * listing, the closing summary and the reasons nothing could be linked. The scan marks a list as
 * found, then reports its items one by one. The summary and the no-list reason read those totals,
 * so they hold only once the scan is over.
 */
#include "links/link_tally.h"

#include <cstdio>

#include "input/compressed_start.h"
#include "records/run_values.h"

LinkTally g_link_tally;

namespace {

const char* outcome_word(LinkOutcome outcome) {
  switch (outcome) {
    case LinkOutcome::kNotSeen:
      return "not-seen";
    case LinkOutcome::kEmptyTarget:
      return "empty-target";
    case LinkOutcome::kUnsafeTarget:
      return "unsafe-target";
    case LinkOutcome::kLinked:
      break;
  }
  return "";
}

// Whatever is not the Search Query Report counts as the Failure Report, so callers pass one of
// these two.
ListTally& list_of(ReportId report) {
  return report == kSearchQueryReport ? g_link_tally.search : g_link_tally.failure;
}

std::string list_summary(const ListTally& list, const char* items, const char* report) {
  char text[160];
  // A list that was not found is worded apart from one found empty, which gives "0 of 0".
  if (list.found) {
    std::snprintf(text, sizeof text, "%lu of %lu %s (%s)", static_cast<unsigned long>(list.linked),
                  static_cast<unsigned long>(list.listed), items, report);
  } else {
    std::snprintf(text, sizeof text, "no %s (the report has no %s list)", items, report);
  }
  return text;
}

}  // namespace

void tally_reset() { g_link_tally = LinkTally{}; }

void tally_list_found(ReportId report) { list_of(report).found = true; }

void tally_item(ReportId report, std::string_view item, LinkOutcome outcome, const std::string* target,
                uint32_t count) {
  ListTally& list = list_of(report);
  ++list.listed;
  if (outcome == LinkOutcome::kLinked) ++list.linked;
  // The totals above are kept in a normal run too, since the summary needs them.
  if (!g_run.dry_run) return;
  const char* kind = report == kSearchQueryReport ? "search" : "failure";
  std::fwrite(kind, 1, std::char_traits<char>::length(kind), stdout);
  std::fputc('\t', stdout);
  // Written by length, as a view need not end in a null byte.
  std::fwrite(item.data(), 1, item.size(), stdout);
  // Both forms have four tab-separated columns, with "-" standing where the target would be.
  if (outcome == LinkOutcome::kLinked && target != nullptr)
    std::fprintf(stdout, "\t%s\t%lu\n", target->c_str(), static_cast<unsigned long>(count));
  else
    std::fprintf(stdout, "\t-\t%s\n", outcome_word(outcome));
}

std::string reason_search_impossible(const Settings& s) {
  if (!s.rep.report_on[kSearchQueryReport] || s.searchengine != nullptr) return "";
  return "SEARCHQUERY is on but no SEARCHENGINE rule is set, so no search term can be found";
}

std::string reason_no_list(const Settings& s) {
  if (g_link_tally.search.found || g_link_tally.failure.found) return "";
  return std::string("neither the Search Query Report nor the Failure Report was found in ") + s.rep.outfile;
}

std::vector<std::string> reasons_compressed_as_text(const Settings& s) {
  std::vector<std::string> reasons;
  for (const LogfileEntry* entry = s.logfiles; entry != nullptr; entry = entry->next) {
    std::string rule = uncompress_rule_for(entry->name, entry->compressed_start);
    if (rule.empty()) continue;
    reasons.push_back("logfile " + std::string(entry->name) + " begins with " +
                      compressed_kind_name(entry->compressed_start) +
                      " data but no UNCOMPRESS rule matches it, so it was read as text; " + rule + " would read it");
  }
  return reasons;
}

// With 3 of 12 terms linked and no failure list: "linked 3 of 12 search terms (Search Query
// Report) and no failed files (the report has no Failure Report list) from 5000 logfile lines in
// 1.25 seconds".
std::string summary_line(uint64_t lines, double seconds) {
  char text[160];
  std::snprintf(text, sizeof text, " from %llu logfile lines in %.2f seconds", static_cast<unsigned long long>(lines),
                seconds);
  return std::string(g_link_tally.unchanged ? "unchanged: " : "") + "linked " +
         list_summary(g_link_tally.search, "search terms", "Search Query Report") + " and " +
         list_summary(g_link_tally.failure, "failed files", "Failure Report") + text;
}
