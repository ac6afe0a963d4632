// The %x item: a logfile that describes its own format, in a header line
// or by the look of its first line.
#pragma once

#include <cstdint>
#include <cstdio>

// Digits 0 and 1 guess the format from the line; 2 to 6 read a header of
// the kinds WebSTAR, W3 extended, Netscape, Microsoft W3 and WebSTAR-server
// W3. 2 when the current LOGFORMAT list was replaced (`target`, a
// FormatList*, then holds the new list), 3 when the format cannot be told,
// 0 when the line is not complete in the buffer.
int parse_header_item(std::FILE* stream, void* target, uint8_t digit);
