// Handlers of the commands that set single values: switches, word choices,
// strings, characters, numbers, columns, sort methods, floors, charts,
// message classes and the report order.
#pragma once

#include "config/command_table.h"

#define VALUE_HANDLER(name) \
  void name(Settings& s, void* target, const char* keyword, char* arg1, char* arg2, int arg_count)

VALUE_HANDLER(handle_onoff);        // OnOff*
VALUE_HANDLER(handle_all_reports);  // OnOff report_on[44]
VALUE_HANDLER(handle_allback);      // OnOff back[13]
VALUE_HANDLER(handle_gotos);        // uint8_t*
VALUE_HANDLER(handle_case);         // uint8_t*
VALUE_HANDLER(handle_weekbeginson); // uint8_t*
VALUE_HANDLER(handle_output);       // uint8_t*
VALUE_HANDLER(handle_dns);          // uint8_t*
VALUE_HANDLER(handle_sortby);       // uint8_t* (SortCriterion)
VALUE_HANDLER(handle_chart);        // uint8_t* (ChartChoice)
VALUE_HANDLER(handle_allchart);     // uint8_t chart[30]
VALUE_HANDLER(handle_language);     // ReportSettings*
VALUE_HANDLER(handle_string);       // char**
VALUE_HANDLER(handle_char);         // uint8_t*
VALUE_HANDLER(handle_barstyle);     // uint8_t*
VALUE_HANDLER(handle_graph);        // uint8_t*
VALUE_HANDLER(handle_allgraph);     // uint8_t graph[13]
VALUE_HANDLER(handle_unsigned);     // uint32_t*
VALUE_HANDLER(handle_lowmem);       // uint8_t*
VALUE_HANDLER(handle_timeoffset);   // int32_t*
VALUE_HANDLER(handle_cols);         // ColumnList*
VALUE_HANDLER(handle_timecols);     // ColumnList cols[13]
VALUE_HANDLER(handle_floor);        // FloorSpec*
VALUE_HANDLER(handle_letterset);    // char** (LetterSet)
VALUE_HANDLER(handle_reportorder);  // ReportId report_order[45]
