// Formats that logfiles define in their own header lines: WebSTAR
// "!!LOG_FORMAT", W3 extended "#Fields:" (the W3, Microsoft and WebSTAR
// server dialects) and Netscape "format=".
#pragma once

#include <cstdint>

#include "input/format_items.h"

// `fields` is the rest of the header line after its prefix, ended by a NUL;
// it is changed in place. The header's built-in format and then the
// translated fields are compiled into the current LOGFORMAT list:
// kFormatReplaced, or kCannotDetect when the header cannot be read. A
// translation that does not compile is reported and leaves only the
// header's built-in formats.
ItemAnswer read_header(uint8_t digit, char* fields);

