/*
 * Stores the lines that do not begin with '#' as descriptions, one per report in file order.
 * Descriptions stay on only if the number of stored lines is exactly kReportCount.
 */
#include "config/descriptions_file.h"

#include <cstring>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "base/plain_file.h"

namespace {
// Room a report leaves for its description.
constexpr std::size_t kMaxDescription = 500;
}  // namespace

void read_descriptions_file(std::FILE* stream, const char* name, Settings& s) {
  int stored = 0;
  char* const line = aux_line_storage();
  while (aux_read_line(stream, line, kMaxLineText) >= 0) {
    if (line[0] == '#') continue;
    // Tested before storing, so one line too many ends the read instead of writing past the last
    // report's slot.
    if (stored == kReportCount) {
      warning('F', kStyleNormal, "report descriptions file %s too long: ignoring it", name);
      s.rep.descriptions = 0;
      return;
    }
    if (std::strlen(line) > kMaxDescription) {
      warning('C', kStyleNormal, "Long line in report descriptions file: truncating it at 500 characters");
      line[kMaxDescription] = '\0';
    }
    set_owned_string(&s.rep.report_descriptions[stored++], line);
  }
  if (stored < kReportCount) {
    warning('F', kStyleNormal, "report descriptions file %s too short: ignoring it", name);
    s.rep.descriptions = 0;
  }
}
