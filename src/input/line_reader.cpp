#include "input/line_reader.h"

#include "base/mem_pool.h"
#include "input/format_items.h"
#include "input/format_plan.h"
#include "input/item_parsers.h"
#include "input/line_buffer.h"
#include "records/line_fields.h"

namespace {

// The strings that the items before `failed` carved go back to their pools,
// and their fields forget them: the query and the secondary host have no
// presence slot, so a later format without them would read them otherwise.
void undo_strings(const FormatItem* item, const FormatItem* failed) {
  for (; item != failed; item = item->next) {
    if (descriptor_row(*item) > kRowSecondaryHost) continue;
    give_back_string(*static_cast<StringTarget*>(item->descriptor->target));
  }
}

// A routine's answer other than "accepted", as the line's verdict.
LineVerdict verdict_of(int result, int consumed) {
  switch (result) {
    case kEndOfInput:
      return {Verdict::kEndOfInput};
    case kFormatReplaced:
      return {Verdict::kFormatReplaced, "", -1, g_fields.header_formats};
    case kCannotDetect:
      return {Verdict::kCannotDetect};
    default:
      return LineVerdict::no_match(consumed);
  }
}

// The first fill of a file's buffer, and every attempt from the line's
// start; false when the file holds nothing.
bool line_ready(std::FILE* stream) {
  if (g_line.cursor == nullptr) {
    if (buffer_fill(stream, line_buffer, kLineBufferSize) < 0) return false;
    g_line.line_start = g_line.buf_start;
  }
  g_line.cursor = g_line.line_start;
  return true;
}

LineVerdict read_by_items(std::FILE* stream, const LogFormat& format);

}  // namespace

LineVerdict parse_line(std::FILE* stream, const LogFormat& format) {
  if (!line_ready(stream)) return {Verdict::kEndOfInput};
  if (format.plan != nullptr && parse_with_plan(stream, *format.plan)) return {Verdict::kParsed};
  return read_by_items(stream, format);
}

LineVerdict parse_line_by_items(std::FILE* stream, const LogFormat& format) {
  if (!line_ready(stream)) return {Verdict::kEndOfInput};
  return read_by_items(stream, format);
}

namespace {

// From the line's start, where a plan that did not read the line left it.
LineVerdict read_by_items(std::FILE* stream, const LogFormat& format) {
  // A list head that never received a format matches nothing.
  if (format.items == nullptr) return LineVerdict::no_match(0);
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
  if (result == kLineParsed) return {Verdict::kParsed};
  int consumed = static_cast<int>(cursor - g_line.line_start);
  undo_strings(format.items, item);
  return verdict_of(result, consumed);
}

}  // namespace

void start_next_line() { g_line.line_start = g_line.cursor; }
