// Which of the fourteen item counters each item kind keeps, where each sits
// in the kind's counter records, and the code strings that fill them.
#pragma once

#include "records/settings.h"

void lay_out_counters(Settings& s);
