#include "config/config_reader.h"

// Placeholder until the configuration reader lands.
char* line_buffer = nullptr;

bool config_dispatch(Settings&, char*, char*, char*, int) { return false; }
int config_line_split(char*, char**, char**, char**) { return -1; }
int config_line_read(std::FILE*, char**, char**, char**) { return -1; }
int config_file_read(const char*, Settings&) { return -1; }
int aux_read_line(std::FILE*, char*, int) { return -1; }
std::FILE* open_plain(const char*, const char*) { return nullptr; }
void close_plain(std::FILE* stream, const char*, const char*) { std::fclose(stream); }
