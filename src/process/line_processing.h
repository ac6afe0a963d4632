// Acceptance, classification and counting of each parsed logfile line, and
// the hand-over of its search term or failed file to the association maps.
#pragma once

#include <cstdint>

#include "base/mem_pool.h"
#include "records/line_verdict.h"
#include "records/settings.h"

struct IncludeEntry;

// The parsed line in the line's fields, read with a format of `presence`:
// kCounted (in the entry's counters, and its term or failed file handed to
// the association maps), or kCorrupt with the reason. The line's strings
// stay in their pools for the caller to give back.
LineVerdict process_line(Settings& s, LogfileEntry& entry, const PresenceVector& presence);

// The line path remembers decisions per distinct referrer address and file,
// worked out from lists that must not change while lines are read. The
// settings are final from here on (or are built anew): forget them all.
void forget_line_decisions();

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
                 char** query_mark);

// The secondary host stands in for an empty or "-" host.
void use_secondary_host();
