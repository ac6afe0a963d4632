// The %x item: a logfile that describes its own format, in a header line
// or by the look of its first line.
#pragma once

#include <cstdint>
#include <cstdio>

#include "input/format_items.h"

// Digits 0 and 1 guess the format from the line; 2 to 6 read a header of
// the kinds WebSTAR, W3 extended, Netscape, Microsoft W3 and WebSTAR-server
// W3. kFormatReplaced when the current LOGFORMAT list was replaced (the
// FormatList* at `target` then holds the new list), kCannotDetect when the
// format cannot be told, kRejected when the line is not complete in the
// buffer.
ItemAnswer parse_header_item(LogReader& r, std::FILE* stream, FieldAt target, uint8_t digit);
