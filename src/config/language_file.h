// The language file of the chosen language, and the names of the domains
// and report-descriptions files that go with it.
#pragma once

#include <cstdio>

#include "records/settings.h"

// Sets LANGFILE from the stem (the output style's own file when it exists),
// and DOMAINSFILE and DESCFILE, when unset, to the first of their candidate
// files that opens.
void language_file_name(const char* stem, Settings& s);

// The next value line of a language file, in the shared line buffer, or
// null when none is expected and the file has ended. A missing or extra
// value, or a line over 254 characters, is fatal.
char* read_language_line(std::FILE* stream, const char* name, bool value_expected);

// Reads the character-set name, the day and month names and the strings
// into s.lang, checks that nothing follows, and works out the name widths.
void read_language_file(std::FILE* stream, const char* name, Settings& s);
