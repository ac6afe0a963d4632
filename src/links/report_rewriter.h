// Narrows the configuration to what the link rewrite needs, checks that the
// report can be rewritten, collects its listed items, and rewrites it.
#pragma once

#include "config/settings.h"

void reports_off(Settings& s);
void check_preconditions(Settings& s);
void collect_pass(Settings& s);
void rewrite_pass(Settings& s);
