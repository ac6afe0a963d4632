#include "input/line_fields.h"

LineBuffer g_line;
LineFields g_fields;

void line_fields_reset() {
  g_line = LineBuffer{};
  g_fields = LineFields{};
}
