// Cache files written earlier by quorix: their records feed the item tables.
#pragma once

#include <cstdio>

#include "config/settings.h"

// Reads every record of an open cache file.
void read_cache_file(Settings& s, std::FILE* stream, LogfileEntry& entry);
