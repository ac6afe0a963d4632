// Acceptance, classification and counting of each parsed logfile line, and
// the hand-over of its search term or failed file to the association maps.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/mem_pool.h"
#include "config/settings.h"

struct IncludeEntry;

void process_line(Settings& s, std::FILE* stream, LogfileEntry& entry, const PresenceVector& presence);
// Counts the current line as corrupt, reports it, and moves past it. A
// column of 0 or more marks where the best format failed; -1 goes with a reason.
void report_corrupt_line(Settings& s, std::FILE* stream, LogfileEntry& entry, const char* reason, int column);

// The line path remembers decisions per distinct referrer address and file,
// worked out from lists that must not change while lines are read. The
// settings are final from here on (or are built anew): forget them all.
void forget_line_decisions();

// The field pools hold nothing but the strings of the line being read, so
// every line gives them back when it is done with and memory stays flat
// over any number of lines. The line loop marks them before a logfile's
// first line.
void mark_line_pools();
// Forgets the marks, as before the first logfile (the pools they stood in
// have been emptied).
void forget_line_pool_marks();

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
