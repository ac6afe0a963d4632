// Building the format lists that logfiles try on their lines: LOGFORMAT
// and DEFAULTLOGFORMAT add to theirs, and so do headers found in logfiles.
#pragma once

#include "input/format_compile.h"
#include "records/log_format.h"

// Adds the formats that `text` names or describes: a built-in name adds its
// format strings in order, anything else is compiled as one format string
// (and may be rewritten in place). On an error nothing is added.
FormatError add_formats(FormatList*& list, char* text);

// Compiles one format string onto the list: it starts a new list when the
// head says so, else it is appended.
FormatError add_format_string(FormatList*& list, char* text);
