// What every configuration, however bad, must leave in the record: each
// field holds one of the values its commands can store. The configuration
// and command-line harnesses check it after every input.
#pragma once

#include "records/settings.h"

// Aborts, naming the field, at the first value no command can store.
void check_settings(const Settings& s);
