#include "config/settings_defaults.h"

// Placeholder until the defaults land.
void global_init(const char*) {}
void make_defaults(Settings&) {}
