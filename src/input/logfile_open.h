// Opening logfiles and cache files (directly or through a decompressor) and
// closing them with their statistics.
#pragma once

#include <cstdio>

#include "config/settings.h"

std::FILE* open_entry(LogfileEntry& entry, const char* kind);
std::FILE* open_logfile(LogfileEntry& entry);
// The entry's formats after dropping what the run does not need; null when
// nothing is left to analyse.
FormatList* check_items(Settings& s, LogfileEntry& entry);
void close_entry(Settings& s, std::FILE* stream, LogfileEntry& entry, bool is_logfile, const char* kind);
