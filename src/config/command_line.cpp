#include "config/command_line.h"

#include "config/config_reader.h"

// Placeholder until the options land: the default file and nothing else.
void read_command_line(Settings& s, int, char**) { config_file_read("quorix.cfg", s); }
