#include "input/line_reader.h"

// Lines cannot be parsed yet.
LineResult parse_line(Settings&, std::FILE*, LogfileEntry&, const LogFormat&, int& consumed) {
  consumed = 0;
  return kEndOfInput;
}
