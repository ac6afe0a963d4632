// The per-report consistency of columns, sort, floor and chart choices:
// what a report cannot show is removed or replaced, with a warning, and
// choices that do not fit together are pointed out.
#pragma once

#include "records/settings.h"

// Every report of REPORTORDER that is on, the General Summary excepted.
void check_report_columns(Settings& s);
