#include "input/logfile_open.h"

// Logfiles cannot be read yet: nothing opens.
std::FILE* open_entry(LogfileEntry&, const char*) { return nullptr; }
std::FILE* open_logfile(LogfileEntry&) { return nullptr; }
FormatList* check_items(Settings&, LogfileEntry& entry) { return entry.formats; }
void close_entry(Settings&, std::FILE* stream, LogfileEntry&, bool, const char*) {
  if (stream != nullptr) std::fclose(stream);
}
