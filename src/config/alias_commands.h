// The alias commands: a pattern and its template read into an alias entry,
// each refusal a configuration warning.
#pragma once

#include "process/alias_list.h"

// Validates and puts one alias at the head of the list (finalisation later
// reverses it into command order). A single argument "none" empties the list.
// Every refusal is reported as a configuration warning for `keyword`.
void alias_add(AliasEntry** list, const char* keyword, char* from, char* to, int arg_count);
