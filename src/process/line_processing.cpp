#include "process/line_processing.h"

// Line processing is not built yet.
void process_line(Settings&, std::FILE*, LogfileEntry&, const PresenceVector&) {}
void report_corrupt_line(Settings&, std::FILE*, LogfileEntry&, const char*, int) {}
