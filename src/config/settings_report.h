// The listing of the effective configuration on standard output.
#pragma once

#include "config/settings.h"

void settings_report(Settings& s);
