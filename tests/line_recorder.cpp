/*
 * Turns a logfile's text into a list of strings, one per recorded outcome, by driving the line
 * loop with a callback that describes the parsed fields instead of processing them. The callback
 * and the loop's caller both append to one file-level list, so entries keep the order of the
 * lines. Each run clears that list first and returns a copy.
 */
#include "line_recorder.h"

#include <cstdio>
#include <cstring>

#include "driver/line_loop.h"
#include <memory>

#include "records/line_fields.h"

namespace {

Lines seen;

// Items come out in a fixed order whatever their order in the format: strings by kind, then date,
// U, c, b, t. A Unix time suppresses the am/pm mark along with the date.
std::string describe(const LineFields& fields, const PresenceVector& presence) {
  static const char* const kNames[kItemKinds] = {"v", "r", "u", "f", "B", "S"};
  std::string out;
  auto add = [&out](const std::string& piece) { out += (out.empty() ? "" : " ") + piece; };
  for (int kind = 0; kind < kItemKinds; ++kind) {
    if (presence[kind] != kAbsent) add(std::string(kNames[kind]) + "=" + fields.strings[kind]);
  }
  // A Unix time stands for the date.
  if (presence[kDateSlot] != kAbsent && presence[kUnixTimeSlot] == kAbsent) {
    char date[64];
    // Months count from zero in the fields, so 9 prints as 10.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d", fields.year, fields.month + 1, fields.day,
                  fields.hour, fields.minute);
    add(date);
    if (presence[kAmPmSlot] != kAbsent) add(std::string("ampm=") + fields.am_pm);
  }
  if (presence[kUnixTimeSlot] != kAbsent) add("U=" + std::to_string(fields.unix_time));
  if (presence[kStatusSlot] != kAbsent) add("c=" + std::to_string(fields.status));
  if (presence[kBytesSlot] != kAbsent) {
    char bytes[64];
    std::snprintf(bytes, sizeof bytes, "b=%.0f", fields.bytes);
    add(bytes);
  }
  if (presence[kProcTimeSlot] != kAbsent) add("t=" + std::to_string(fields.proc_time));
  return out.empty() ? "(no items)" : out;
}

LineVerdict record_line(const Settings&, LineDecisions&, LineFields& fields, LogfileEntry&,
                        const PresenceVector& presence) {
  seen.push_back(describe(fields, presence));
  return LineVerdict::counted();
}

}  // namespace

Lines read_recorded_lines(Settings& s, LogfileEntry& entry, const std::string& data, bool in_memory) {
  seen.clear();
  std::memset(s.needed_items, 1, sizeof s.needed_items);
  std::FILE* stream = nullptr;
  if (in_memory) {
    stream = fmemopen(const_cast<char*>(data.data()), data.size(), "rb");
  } else {
    stream = std::tmpfile();
    std::fwrite(data.data(), 1, data.size(), stream);
    // Reading must start at the first byte, and C requires repositioning between writing and
    // reading one stream.
    std::rewind(stream);
  }
  auto reader = std::make_unique<LoopReader>();
  if (entry.formats != nullptr) {
    mark_line_pools(reader->input.fields);
    for (;;) {
      LineVerdict verdict = read_next_line(s, *reader, stream, entry, record_line);
      // Recorded before the end test, so a corrupt verdict that also ends the logfile still leaves
      // its entry.
      if (verdict.verdict == Verdict::kCorrupt)
        seen.push_back(verdict.column >= 0 ? "corrupt@" + std::to_string(verdict.column)
                                           : std::string("corrupt: ") + verdict.reason);
      if (ends_logfile(verdict, entry)) break;
    }
  }
  std::fclose(stream);
  return seen;
}
