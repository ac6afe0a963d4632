#include "config/finalise.h"

// Finalisation is not built yet; the settings are used as configured.
void check_settings(Settings&) {}
void prepare_run(Settings&) {}
