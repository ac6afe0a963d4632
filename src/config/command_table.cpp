#include "config/command_table.h"

// Placeholder until the table lands.
const CommandEntry kCommandTable[kCommandCount] = {};
const CommandEntry* find_command(const char*) { return nullptr; }
