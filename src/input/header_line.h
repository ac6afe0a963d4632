// The %x item: a logfile that describes its own format, in a header line
// or by the look of its first line. The item reads no field: it makes new
// formats, so the line reader hands it over to here, above the format
// lists, rather than to a parse routine of the item table.
#pragma once

#include <cstdint>
#include <cstdio>

#include "input/format_items.h"
#include "input/log_reader.h"

// Digits 0 and 1 guess the format from the line; 2 to 6 read a header of
// the kinds WebSTAR, W3 extended, Netscape, Microsoft W3 and WebSTAR-server
// W3. kFormatReplaced when the current LOGFORMAT list was replaced (the
// reader's header_formats then holds the new list), kCannotDetect when the
// format cannot be told, kRejected when the line is not complete in the
// buffer.
ItemAnswer read_header_line(LogReader& r, std::FILE* stream, uint8_t digit);
