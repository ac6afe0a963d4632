// Finalisation: the settings are checked, repaired and completed once all
// configuration has been read.
#pragma once

#include "records/settings.h"

void check_settings(Settings& s);
void prepare_run(Settings& s);
