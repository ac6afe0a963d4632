// Parsing alone, as a whole run parses: the same start-up over the same
// configuration (formats pruned as the run prunes them, AUTO detection
// included), every logfile read through the line loop, and each parsed
// line only counted, not processed; no report is rewritten.
//
//   build-bench/parse_only_bench -G +gDIR/quorix.cfg
//
// The arguments are the program's own. It prints the number of lines read,
// so that instructions per line follow from a callgrind run of it.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "driver/line_loop.h"
#include "driver/progress.h"
#include "driver/run.h"
#include "input/logfile_open.h"
#include "records/line_fields.h"
#include "records/settings.h"

namespace {

LineVerdict count_only(const Settings&, LineDecisions&, LineFields&, LogfileEntry&, const PresenceVector&) {
  return LineVerdict::counted();
}

}  // namespace

int main(int argc, char** argv) {
  static Settings s{};
  init_sequence(s, argc, argv);
  auto reader = std::make_unique<LoopReader>();
  for (LogfileEntry* entry = s.logfiles; entry != nullptr; entry = entry->next) {
    std::FILE* stream = open_logfile(reader->input, *entry);
    if (stream == nullptr) continue;
    mark_line_pools(reader->input.fields);
    read_lines(s, *reader, stream, *entry, false, count_only);
    std::fclose(stream);
  }
  std::printf("%lu lines\n", static_cast<unsigned long>(lines_read()));
  return 0;
}
