// What the rewrite made of each listed item: linked, or why not. It feeds
// the listing of a dry run (one line per item, in report order, on standard
// output), the one-line summary of --summary, and the reasons a run could
// not link anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/settings.h"

enum class LinkOutcome : uint8_t {
  kLinked,
  kNotSeen,       // no counted line for the item
  kEmptyTarget,   // its only target is an empty referrer
  kUnsafeTarget,  // its best target may not be linked
};

struct ListTally {
  bool found = false;  // the list stands in the report
  uint32_t listed = 0;
  uint32_t linked = 0;
};

// The Search Query Report's list, then the Failure Report's.
struct LinkTally {
  ListTally search;
  ListTally failure;
  bool unchanged = false;  // the rewritten report was the old one, byte for byte
};

extern LinkTally g_link_tally;

void tally_reset();
void tally_list_found(ReportId report);
// One item of a rewritten list; `target` is what it links to (null when it
// has none) and `count` the target's weighted count. A dry run lists it.
void tally_item(ReportId report, std::string_view item, LinkOutcome outcome, const std::string* target,
                uint32_t count);

// Why a run links nothing it could: texts for the user, each a sentence
// without its end; empty when there is nothing to say.
std::string reason_search_impossible(const Settings& s);
std::string reason_no_list(const Settings& s);
// One for each logfile that was read as text though it begins with
// compressed data, with the UNCOMPRESS rule that would read it.
std::vector<std::string> reasons_compressed_as_text(const Settings& s);

// The line of --summary: what was linked in which report, from how many
// logfile lines in how many seconds; "unchanged: " first when the report
// was left as it was.
std::string summary_line(uint64_t lines, double seconds);
