#include "process/line_processing.h"

#include "driver/mem_pool.h"
#include "input/line_fields.h"
#include "input/line_reader.h"

// Until lines are classified and counted, a parsed line only gives its
// strings back, so that reading a logfile takes no memory per line.

namespace {

void give_back(MemPool& pool, const char* text) {
  if (text != nullptr && pool.carve_start == text) pool_undo(pool);
}

}  // namespace

void process_line(Settings&, std::FILE*, LogfileEntry&, const PresenceVector&) {
  for (int kind = 0; kind < kItemKinds; ++kind) give_back(field_pools[kind], g_fields.strings[kind]);
  give_back(args_pool, g_fields.query);
  give_back(secondary_host_pool, g_fields.secondary_host);
}

void report_corrupt_line(Settings&, std::FILE* stream, LogfileEntry& entry, const char*, int) {
  ++entry.counts[kCorruptLines];
  g_line.cursor = g_line.line_start;
  skip_to_line_end(stream);
  parse_end_of_line(stream, nullptr, 0);
}
