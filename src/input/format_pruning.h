// Format pruning: what a logfile's formats read is narrowed to what the run
// uses, and the string items nobody reads become junk, skipped without
// being copied. Done for every logfile at finalisation and again whenever a
// header line replaces its formats.
#pragma once

#include "records/settings.h"

// The entry's formats after dropping what the run does not need, with the
// warnings about items some format lacks; null (and the entry's formats
// null) when nothing is left to analyse.
FormatList* prune_formats(Settings& s, LogfileEntry& entry);
