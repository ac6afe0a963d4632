#include "logfile_reading.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/mem_pool.h"
#include "driver/line_loop.h"
#include "fuzz_support.h"
#include "input/format_items.h"
#include "input/format_listing.h"
#include "records/line_fields.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "logfile_reading: %s\n", what);
  std::abort();
}

// The buffer's pointers stay in order and inside its storage.
void check_buffer(const LineBuffer& b) {
  if (b.cursor == nullptr) return;
  if (b.buf_start != b.storage) fail("buffer start moved");
  if (b.data_end < b.buf_start || b.data_end > b.buf_start + kLineBufferSize) fail("data end outside the buffer");
  if (b.line_start < b.buf_start || b.line_start > b.data_end) fail("line start outside the data");
  if (b.cursor < b.line_start || b.cursor > b.data_end) fail("cursor outside the line");
}

// What the strings of a parsed line must look like: NUL-ended, no longer
// than a line can be.
void check_strings(const LineFields& fields, const PresenceVector& presence) {
  for (int kind = 0; kind < kItemKinds; ++kind) {
    const char* text = fields.strings[kind];
    if (presence[kind] == 0 || text == nullptr) continue;
    if (std::strlen(text) > static_cast<std::size_t>(kLineBufferSize)) fail("a field longer than the buffer");
  }
}

// The reader of the input being read: a fresh one for every input.
LoopReader* g_reader = nullptr;

void give_back(MemPool& pool, const char* text) {
  if (text != nullptr && pool.carve_start == text) pool_undo(pool);
}

// Every earlier format that failed on the line gave back what it carved:
// once the line's own strings are given back, the pools hold nothing.
LineVerdict process(const Settings&, LineDecisions&, LineFields& fields, LogfileEntry&,
                    const PresenceVector& presence) {
  check_buffer(g_reader->input.buffer);
  check_strings(fields, presence);
  for (int slot = 0; slot < kLineStrings; ++slot) give_back(fields.pools[slot], fields.strings[slot]);
  for (const MemPool& pool : fields.pools) {
    if (pool.carve_end != pool.carve_start) fail("a line left a carve behind");
  }
  return LineVerdict::counted();
}

void check_verdict(const LineVerdict& verdict, const LogfileEntry& entry) {
  check_buffer(g_reader->input.buffer);
  if (verdict.verdict == Verdict::kCorrupt && (verdict.column < -1 || verdict.column > kLineBufferSize))
    fail("column outside the buffer");
  if (verdict.verdict == Verdict::kFormatReplaced) check_format_list(entry.formats);
}

std::FILE* open_data(const uint8_t* data, std::size_t size, bool in_memory) {
  if (in_memory) {
    if (size == 0) return nullptr;
    return fmemopen(const_cast<uint8_t*>(data), size, "rb");
  }
  // Written through the run, which removes it with the scratch directory.
  std::string path = FuzzRun::get().write_file("fuzzed.log", data, size);
  return std::fopen(path.c_str(), "rb");
}

}  // namespace

void read_fuzzed_logfile(FormatList* formats, const uint8_t* data, std::size_t size, bool in_memory) {
  std::FILE* stream = open_data(data, size, in_memory);
  if (stream == nullptr) return;
  char name[] = "fuzzed.log";
  LogfileEntry entry;
  entry.name = name;
  entry.formats = formats;
  auto reader = std::make_unique<LoopReader>();
  g_reader = reader.get();
  // Every item is needed, so that pruning a header's formats keeps all
  // they read.
  Settings& s = FuzzRun::get().settings();
  std::memset(s.needed_items, 1, sizeof s.needed_items);
  mark_line_pools(reader->input.fields);
  for (;;) {
    LineVerdict verdict = read_next_line(s, *reader, stream, entry, process);
    check_verdict(verdict, entry);
    if (ends_logfile(verdict, entry)) break;
  }
  g_reader = nullptr;
  std::fclose(stream);
}

void check_format_list(const FormatList* list) {
  for (const LogFormat* format = list; format != nullptr; format = format->next) {
    if (format->items == nullptr) continue;
    const FormatItem* last = nullptr;
    for (const FormatItem* item = format->items; item->descriptor != nullptr; item = item->next) {
      int row = descriptor_row(*item);
      if (row < 0 || row >= kDescriptorRows || row == kRowLookupEnd) fail("a node outside the table");
      if (item->next == nullptr) fail("a chain without its closing node");
      last = item;
    }
    if (last != nullptr && last->arg != '\n') fail("a chain that does not end the line");
    for (int slot = 0; slot < kPresenceSlots; ++slot) {
      int level = format->presence[slot];
      int top = slot == 9 || slot == 10 ? 1 : 2;
      if (level < 0 || level > top) fail("a presence level out of range");
    }
  }
  std::FILE* quiet = std::fopen("/dev/null", "w");
  if (quiet == nullptr) fail("no /dev/null");
  print_format_list(quiet, list);
  std::fclose(quiet);
}
