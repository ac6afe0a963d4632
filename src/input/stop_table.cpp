/*
 * Starts the shared table with only the three permanent stops flagged.
 */
#include "input/stop_table.h"

StopTable g_stop_table = [] {
  StopTable table{};
  table.stops[static_cast<uint8_t>('\0')] = 1;
  table.stops[static_cast<uint8_t>('\r')] = 1;
  table.stops[static_cast<uint8_t>('\n')] = 1;
  return table;
}();
