// LOGFORMAT, DEFAULTLOGFORMAT, APACHELOGFORMAT and APACHEDEFAULTLOGFORMAT.
#pragma once

#include "config/value_handlers.h"

VALUE_HANDLER(handle_logformat);        // FormatList** (current or default list)
VALUE_HANDLER(handle_apachelogformat);  // FormatList**

// Applies LOGFORMAT DEFAULT to the current list, as at the end of every
// configuration source.
void reset_current_format(Settings& s);
// The current LOGFORMAT list holds formats that no LOGFILE has taken yet.
bool current_format_unused();
// Logfiles left with LOGFORMAT DEFAULT take the DEFAULTLOGFORMAT list.
void use_default_formats(Settings& s);
