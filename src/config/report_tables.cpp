/*
 * Gives the report tables empty initialisers and a letter lookup that answers -1 for every letter.
 */
#include "config/report_tables.h"

// Placeholder until the tables land.
const ReportInfo kReports[kReportCount] = {};
int report_of_letter(char) { return -1; }
const uint8_t report_item_kind[kReportCount] = {};
const uint8_t report_counter_index[kGenericReportCount][4] = {};
const uint32_t time_units_per_day[kTimeReportCount] = {};
