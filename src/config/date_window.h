// The date window of the run, set at finalisation: the present moved by
// TIMEOFFSET, the FROM/TO bounds and the last seven days.
#pragma once

#include "records/settings.h"

// Moves the present by TIMEOFFSET, computes the FROM/TO bounds (warning of
// those that cannot be read or that exclude everything) and the
// last-seven-days window.
void date_window_setup(Settings& s);
