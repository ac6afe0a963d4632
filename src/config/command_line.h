// The command line: help and version, the default configuration file, every
// option in order, and the mandatory configuration file.
#pragma once

#include "config/settings.h"

void read_command_line(Settings& s, int argc, char** argv);
