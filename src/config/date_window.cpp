/*
 * Moves the present by the time offset first, because the FROM and TO texts are then read relative
 * to it, and ends by deriving a seven-day window from the upper bound. Bounds in the wrong order
 * are dropped as a pair.
 */
#include "config/date_window.h"

#include "base/diagnostics.h"
#include "records/date_codes.h"
#include "records/run_values.h"

namespace {

constexpr int kSevenDays = 7 * 1440;

}  // namespace

void date_window_setup(Settings& s) {
  DateWindow& w = s.window;
  g_run.now = now_adjusted(g_run.now, g_run.timeoffset);
  g_run.now_code += static_cast<DateCode>(g_run.timeoffset);

  w.from = kNoLowerBound;
  if (s.from_text != nullptr && parse_date_bound(g_run.now, s.from_text, w.from, true, false) != 0)
    warning('C', kStyleNormal, "Invalid FROM string %s: ignoring it", s.from_text);
  w.to = kNoUpperBound;
  if (s.to_text != nullptr && parse_date_bound(g_run.now, s.to_text, w.to, false, false) != 0)
    warning('C', kStyleNormal, "Invalid TO string %s: ignoring it", s.to_text);
  if (w.to < w.from) {
    warning('C', kStyleNormal, "FROM time is later than TO time: would exclude everything so ignoring them");
    w.from = kNoLowerBound;
    w.to = kNoUpperBound;
  }

  int64_t largest_offset = 0;
  for (const LogfileEntry* logfile = s.logfiles; logfile != nullptr; logfile = logfile->next) {
    if (logfile->time_offset > largest_offset) largest_offset = logfile->time_offset;
  }
  // Codes count minutes, so 60 allows an hour beyond the logfile that is furthest ahead. The sum
  // is made in 64 bits so that it cannot wrap.
  if (static_cast<int64_t>(g_run.now_code) + largest_offset + 60 < static_cast<int64_t>(w.from))
    warning('D', kStyleNormal, "FROM time is later than the present");

  // Without a TO bound the week ends at the present: a week_to of 20000 gives 20000 - 10080 =
  // 9920.
  w.week_to = (w.to != kNoUpperBound) ? w.to : g_run.now_code;
  // A window ending in the first week of 1970 starts at the beginning of time
  // rather than wrapping round to the far future.
  w.week_from = (w.week_to > static_cast<DateCode>(kSevenDays)) ? w.week_to - kSevenDays : 0;
}
