#include "line_recorder.h"

#include <cstdio>

#include "base/mem_pool.h"
#include "driver/line_loop.h"
#include "input/line_fields.h"
#include "input/line_reader.h"

namespace {

// The presence slots after the item kinds.
enum : int { kStatusSlot = 6, kBytesSlot, kProcTimeSlot, kUnixTimeSlot, kAmPmSlot, kDateSlot };

Lines seen;

std::string describe(const PresenceVector& presence) {
  static const char* const kNames[kItemKinds] = {"v", "r", "u", "f", "B", "S"};
  std::string out;
  auto add = [&out](const std::string& piece) { out += (out.empty() ? "" : " ") + piece; };
  for (int kind = 0; kind < kItemKinds; ++kind) {
    if (presence[kind] > 0) add(std::string(kNames[kind]) + "=" + g_fields.strings[kind]);
  }
  // A Unix time stands for the date.
  if (presence[kDateSlot] > 0 && presence[kUnixTimeSlot] == 0) {
    char date[64];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d", g_fields.year, g_fields.month + 1, g_fields.day,
                  g_fields.hour, g_fields.minute);
    add(date);
    if (presence[kAmPmSlot] > 0) add(std::string("ampm=") + g_fields.am_pm);
  }
  if (presence[kUnixTimeSlot] > 0) add("U=" + std::to_string(g_fields.unix_time));
  if (presence[kStatusSlot] > 0) add("c=" + std::to_string(g_fields.status));
  if (presence[kBytesSlot] > 0) {
    char bytes[64];
    std::snprintf(bytes, sizeof bytes, "b=%.0f", g_fields.bytes);
    add(bytes);
  }
  if (presence[kProcTimeSlot] > 0) add("t=" + std::to_string(g_fields.proc_time));
  return out.empty() ? "(no items)" : out;
}

// The strings of the line go back to their pools, as line processing
// gives them back, so that long inputs do not pile them up.
void record_line(Settings&, std::FILE*, LogfileEntry&, const PresenceVector& presence) {
  seen.push_back(describe(presence));
  for (int kind = 0; kind < kItemKinds; ++kind) pool_undo(field_pools[kind]);
}

void record_corrupt(Settings&, std::FILE* stream, LogfileEntry&, const char*, int column) {
  seen.push_back("corrupt@" + std::to_string(column));
  g_line.cursor = g_line.line_start;
  skip_to_line_end(stream);
  parse_end_of_line(stream, nullptr, 0);
}

FormatList* keep_formats(Settings&, LogfileEntry& entry) { return entry.formats; }

const LineSteps kRecordingSteps = {parse_line, record_line, record_corrupt, keep_formats};

}  // namespace

Lines read_recorded_lines(Settings& s, LogfileEntry& entry, const std::string& data, bool in_memory) {
  seen.clear();
  std::FILE* stream = nullptr;
  if (in_memory) {
    stream = fmemopen(const_cast<char*>(data.data()), data.size(), "rb");
  } else {
    stream = std::tmpfile();
    std::fwrite(data.data(), 1, data.size(), stream);
    std::rewind(stream);
  }
  g_line.cursor = nullptr;
  read_logfile_lines(s, stream, entry, kRecordingSteps);
  std::fclose(stream);
  return seen;
}
