// The sub-item trees of the hierarchical reports.
#pragma once

#include "config/settings.h"

// For now a tree keeps the patterns it has been given, each checked and
// split from its command's argument, in the order given.
struct TreeSpec {
  StringEntry* patterns = nullptr;
  StringEntry* last_pattern = nullptr;
};
