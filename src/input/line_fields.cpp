#include "input/line_fields.h"

LineBuffer g_line;
LineFields g_fields;
