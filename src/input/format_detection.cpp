#include "input/format_detection.h"

#include "input/line_reader.h"

int parse_header_item(std::FILE*, void*, uint8_t) { return kCannotDetect; }
