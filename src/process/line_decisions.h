// What line processing keeps for one reader from line to line: its work
// buffers, the decisions it remembers per distinct name (worked out from
// the settings and lists frozen at finalisation: pages and engine rules,
// prepared and canonical files, search terms), the day it last coded and
// the room its regular expressions match in. A reader's decision state
// is its own, so readers never share a buffer or a remembered answer; it
// is large (a few hundred KiB) and is never copied.
#pragma once

#include "process/canonicalise.h"
#include "process/include_list.h"
#include "process/prepared_names.h"
#include "process/regex.h"
#include "process/search_query.h"
#include "records/date_codes.h"

// Whether the file list holds the word "pages", for the one list it was
// last asked of.
struct PagesMemo {
  const IncludeEntry* list = nullptr;
  bool reads_pages = false;
};

struct LineDecisions {
  // The search path's copy of the referrer, and the canonical forms that the
  // maps are looked up with: per-line strings, never carved.
  char referrer_work[kNameWorkSize];
  char canonical_file[kNameWorkSize];
  char canonical_referrer[kNameWorkSize];
  PagesMemo pages;
  PreparedFiles prepared_files;
  CanonicalFiles canonical_files;
  SearchTerms search_terms;
  FilePageCache file_pages;
  EngineRuleCache engine_rules;
  DayPartCache day_part;
  RegexMatch match;

  LineDecisions() = default;
  LineDecisions(const LineDecisions&) = delete;
  LineDecisions& operator=(const LineDecisions&) = delete;
};
