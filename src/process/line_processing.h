// Acceptance, classification and counting of each parsed logfile line, and
// the hand-over of its search term or failed file to the association maps.
#pragma once

#include "process/line_decisions.h"
#include "records/line_fields.h"
#include "records/line_verdict.h"
#include "records/settings.h"

// The parsed line in a reader's fields, read with a format of `presence`,
// decided on with the reader's decision state: kCounted (in the entry's
// counters, and its term or failed file handed to the association maps),
// or kCorrupt with the reason. The line's strings stay in their pools for
// the caller to give back.
LineVerdict process_line(const Settings& s, LineDecisions& decisions, LineFields& fields, LogfileEntry& entry,
                         const PresenceVector& presence);
