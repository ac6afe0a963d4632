#include "input/line_reader.h"

// Lines cannot be parsed yet.
LineResult parse_line(Settings&, std::FILE*, LogfileEntry&, const LogFormat&, int& consumed) {
  consumed = 0;
  return kEndOfInput;
}

void skip_to_line_end(std::FILE*) {}
int parse_end_of_line(std::FILE*, void*, uint8_t) { return 0; }
