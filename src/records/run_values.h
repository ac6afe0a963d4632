// Run-wide values that live outside the Settings record but are set by
// configuration commands all the same. The message classes, line width,
// CGI flag and error stream belong to the diagnostics (base/diagnostics.h).
#pragma once

#include <cstdint>
#include <ctime>

#include "records/settings.h"

inline constexpr int kDomLevelChains = 677;
// The DOMLEVEL list that holds a domain code: chosen by its first two
// letters, with every code outside "aa" to "zz" in the last list.
int dom_level_chain(const char* code);

struct RunValues {
  OnOff settings_requested = 0;
  bool dry_run = false;  // --dry-run: the whole run, with nothing written
  bool summary = false;  // --summary: one line of what was linked, at the end
  uint32_t progress_freq = 0;
  int32_t logtimeoffset = 0;
  int32_t timeoffset = 0;
  PairEntry* uncompress = nullptr;
  uint8_t dns_level = 0;  // 0 NONE, 1 READ, 2 LOOKUP, 3 WRITE
  char* dnsfile = nullptr;
  char* dnslockfile = nullptr;
  uint32_t dns_good_hours = 100000;
  uint32_t dns_bad_hours = 336;
  PairEntry* dom_levels[kDomLevelChains] = {};
  FormatList* current_formats = nullptr;  // LOGFORMAT
  FormatList* default_formats = nullptr;  // DEFAULTLOGFORMAT
  bool lists_reset_pending = true;
  bool cache_mode = false;

  std::time_t now = 0;  // the clock at start-up, later moved by TIMEOFFSET
  DateCode now_code = 0;
};

extern RunValues g_run;
