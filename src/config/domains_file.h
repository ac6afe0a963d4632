// The domains file: for each top-level domain, the number of labels that
// make an organisation's name under it and the domain's description.
#pragma once

#include <cstdio>

#include "records/settings.h"

// Each good line becomes a DOMLEVEL command and a DOMOUTPUTALIAS command, as
// if read from a configuration file; bad lines are skipped with a warning.
void read_domains_file(std::FILE* stream, Settings& s);
