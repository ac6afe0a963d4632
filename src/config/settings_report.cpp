#include "config/settings_report.h"

// The listing is not built yet.
void settings_report(Settings&) {}
