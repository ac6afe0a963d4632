// The link rewrite as the run sees it: the settings narrowed to what it
// needs, the report checked at start-up, its items collected, and after the
// last logfile the report rewritten in place.
#pragma once

#include "records/settings.h"

// Switches off every report but the Search Query and Failure Reports, and
// what only other reports would use (host names, decorations).
void narrow_settings(Settings& s);
void check_preconditions(Settings& s);
void collect_pass(Settings& s);
void rewrite_pass(Settings& s);
