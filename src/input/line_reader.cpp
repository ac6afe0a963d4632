#include "input/line_reader.h"

#include <algorithm>
#include <cstring>

#include "base/mem_pool.h"
#include "config/config_reader.h"
#include "input/block_reader.h"
#include "input/buffer_scan.h"
#include "input/format_items.h"
#include "input/item_parsers.h"
#include "input/line_fields.h"
#include "input/stop_table.h"

namespace {

constexpr std::ptrdiff_t kRefillMargin = 30;

bool buffer_short() { return g_line.data_end - g_line.buf_start < kLineBufferSize; }

// The strings that the items before `failed` carved go back to their pools.
void undo_strings(const FormatItem* item, const FormatItem* failed) {
  for (; item != failed; item = item->next) {
    if (descriptor_row(*item) > kRowSecondaryHost) continue;
    pool_undo(*static_cast<StringTarget*>(item->descriptor->target)->pool);
  }
}

}  // namespace

int buffer_fill(std::FILE* stream, char* at, std::size_t n) {
  if (g_line.cursor == nullptr) {
    forget_blocks();
    g_line.buf_start = line_buffer;
  }
  std::size_t got = n > 0 ? read_blocks(stream, at, n) : 0;
  g_line.data_end = at + got;
  g_line.refill_mark = g_line.data_end - std::min(kRefillMargin, g_line.data_end - g_line.buf_start);
  return got == 0 ? -1 : 0;
}

void buffer_refill(std::FILE* stream) {
  std::ptrdiff_t shift = g_line.line_start - g_line.buf_start;
  std::size_t kept = static_cast<std::size_t>(g_line.data_end - g_line.line_start);
  if (shift > 0) std::memmove(g_line.buf_start, g_line.line_start, kept);
  g_line.cursor -= shift;
  g_line.line_start = g_line.buf_start;
  buffer_fill(stream, g_line.buf_start + kept, kLineBufferSize - kept);
}

LineResult parse_line(Settings&, std::FILE* stream, LogfileEntry&, const LogFormat& format, int& consumed) {
  consumed = 0;
  if (g_line.cursor == nullptr) {
    if (buffer_fill(stream, line_buffer, kLineBufferSize) < 0) return kEndOfInput;
    g_line.cursor = g_line.line_start = g_line.buf_start;
  }
  g_line.cursor = g_line.line_start;
  // A list head that never received a format matches nothing.
  if (format.items == nullptr) return kNoMatch;
  const ItemDescriptor* literal = &kItemDescriptors[kRowLiteral];
  // The cursor lives in a register between the items matched here and is
  // handed to the routines through the buffer.
  char* cursor = g_line.cursor;
  int result = kLineParsed;
  const FormatItem* item = format.items;
  for (; item->descriptor != nullptr; item = item->next) {
    bool at_data_end = false;
    if (cursor >= g_line.refill_mark) {
      g_line.cursor = cursor;
      if (cursor > g_line.refill_mark && !line_fills_buffer()) buffer_refill(stream);
      cursor = g_line.cursor;
      at_data_end = cursor == g_line.data_end;
      if (at_data_end && buffer_short()) {
        result = kEndOfInput;
        break;
      }
    }
    // Half the items of the usual formats are single characters: they are
    // matched here rather than through a call. At the end of a full buffer
    // the byte there is only a stale sentinel.
    if (item->descriptor == literal) {
      if (at_data_end || static_cast<uint8_t>(*cursor) != item->arg) {
        result = kNoMatch;
        break;
      }
      ++cursor;
      continue;
    }
    g_line.cursor = cursor;
    result = item->descriptor->parse(stream, item->descriptor->target, item->arg);
    cursor = g_line.cursor;
    if (result != kLineParsed) break;
  }
  g_line.cursor = cursor;
  if (result == kLineParsed) return kLineParsed;
  consumed = static_cast<int>(cursor - g_line.line_start);
  undo_strings(format.items, item);
  return static_cast<LineResult>(result);
}

void start_next_line() { g_line.line_start = g_line.cursor; }

void skip_to_line_end(std::FILE* stream) {
  if (g_line.cursor == nullptr) return;
  g_stop_table.stops[0] = 0;
  g_line.cursor = skip_bytes(stream, g_line.cursor, '\n', [](char c) { return !stops_at(c); });
  g_stop_table.stops[0] = 1;
}

int parse_end_of_line(std::FILE* stream, void*, uint8_t) {
  if (g_line.cursor == nullptr) return 0;
  *g_line.data_end = 'a';
  char c = *g_line.cursor;
  if (c != '\n' && c != ' ' && c != '\r' && c != '\t') return 0;
  char* p = skip_bytes(stream, g_line.cursor, 'a', is_blank);
  g_line.cursor = p;
  if (*p != '\n' && *p != '\r') return 0;
  g_line.cursor = skip_bytes(stream, p, 'a', is_line_end);
  return 1;
}
