// Acceptance, classification and counting of each parsed logfile line, and
// the hand-over of its search term or failed file to the association maps.
#pragma once

#include <cstdint>

#include "base/mem_pool.h"
#include "process/line_decisions.h"
#include "records/line_fields.h"
#include "records/line_verdict.h"
#include "records/settings.h"

struct IncludeEntry;

// The parsed line in a reader's fields, read with a format of `presence`,
// decided on with the reader's decision state: kCounted (in the entry's
// counters, and its term or failed file handed to the association maps),
// or kCorrupt with the reason. The line's strings stay in their pools for
// the caller to give back.
LineVerdict process_line(const Settings& s, LineDecisions& decisions, LineFields& fields, LogfileEntry& entry,
                         const PresenceVector& presence);

inline constexpr int kNameTooLong = 254;
inline constexpr int kNoVirtualHost = 255;

// Prepares a file or referrer `name`, the latest carve of `pool`, which it
// may extend or move: folds its case before any '?', puts the logfile's
// prefix in front (its first "%v" replaced by `vhost`, null when the line
// has none), and settles the query string against `args_list`: its own,
// cut off unless included, or `query_field` appended. `query_mark` (when
// given) is set to a '?' that is kept. 0, kNameTooLong or kNoVirtualHost.
int prepare_name(MemPool& pool, char*& name, bool fold_case, const char* prefix, uint32_t prefix_len,
                 int32_t vhost_pos, const char* vhost, const char* query_field, const IncludeEntry* args_list,
                 char** query_mark, RegexMatch& match);

// The secondary host stands in for an empty or "-" host.
void use_secondary_host(LineFields& fields);
