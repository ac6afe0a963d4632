#include "input/cache_reader.h"

// Placeholder until the cache reader lands.
void read_cache_file(Settings&, std::FILE*, LogfileEntry&) {}
