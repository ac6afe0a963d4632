// The link rewrite as the run sees it: the settings narrowed to what it
// needs, the report checked at start-up, its items collected, and after the
// last logfile the report rewritten in place, or left alone when the new
// text would be the same.
#pragma once

#include "records/settings.h"

// Switches off every report but the Search Query and Failure Reports, and
// what only other reports would use (host names, decorations).
void narrow_settings(Settings& s);
void check_preconditions(Settings& s);
void collect_pass(Settings& s);
// The new report made and flushed to the disk beside the old one, or found
// to be the old one byte for byte; nothing is in the old one's place yet.
void rewrite_pass(Settings& s);
// Puts the new report in the old one's place, if there is one to put: the
// last step of a run, after anything it tells.
void replace_report(Settings& s);
