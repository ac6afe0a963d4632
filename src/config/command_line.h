// The command line: help and version, the default configuration file, every
// option in order, and the mandatory configuration file.
#pragma once

#include "records/settings.h"

// Compiled-in names; the settings listing shows them as well.
inline constexpr const char* kDefaultConfigFile = "quorix.cfg";
// A compiled-in file that every run must read; "none" means there is none.
inline constexpr const char* kMandatoryConfigFile = "none";
inline constexpr const char* kHomePage = "README.md";

void read_command_line(Settings& s, int argc, char** argv);
