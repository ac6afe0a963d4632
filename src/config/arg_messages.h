// The messages every configuration handler shares: wrong argument counts,
// bad arguments, unknown commands; and the word helpers they rely on.
#pragma once

#include <string>
#include "base/ascii.h"

// The form in which an argument has to be written on a configuration line,
// used for every argument shown in a message.
std::string quote_arg(const char* text);

void too_few_args(const char* keyword, const char* arg1, int arg_count);
void too_many_args(const char* keyword, const char* arg1, const char* arg2, int arg_count);
void bad_arg(const char* keyword, int style, const char* arg1, const char* arg2, int arg_count);
void unknown_command(const char* keyword, const char* arg1, const char* arg2);
