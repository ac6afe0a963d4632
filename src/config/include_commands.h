// The include and exclude commands: their arguments read into the entries
// of an include list, each refusal a configuration warning.
#pragma once

#include "process/include_list.h"

// Newest first: each command's entries go to the head. An argument holding
// commas, and not an expression, is a list of patterns. `strip_dot` drops one
// leading '.', `strip_slash` one trailing '/'. Every refusal is reported as a
// configuration warning for `keyword`.
void include_add(IncludeEntry** list, const char* keyword, char* arg1, char* arg2, int arg_count, bool include,
                 bool strip_dot, bool strip_slash);
