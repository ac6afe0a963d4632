#include "input/line_reader.h"

#include "input/format_items.h"
#include "input/format_plan.h"
#include "input/header_line.h"

namespace {

// The strings that the items before `failed` carved go back to their pools,
// and their fields forget them: the query and the secondary host have no
// presence slot, so a later format without them would read them otherwise.
void undo_strings(LineFields& fields, const FormatItem* item, const FormatItem* failed) {
  for (; item != failed; item = item->next) {
    if (carves_string(*item)) give_back_string(fields, string_slot(item->descriptor->target));
  }
}

// A routine's answer other than "accepted", as the line's verdict.
LineVerdict verdict_of(const LineFields& fields, ItemAnswer answer, int consumed) {
  switch (answer) {
    case ItemAnswer::kEndOfInput:
      return {Verdict::kEndOfInput};
    case ItemAnswer::kFormatReplaced:
      return {Verdict::kFormatReplaced, "", -1, fields.header_formats};
    case ItemAnswer::kCannotDetect:
      return {Verdict::kCannotDetect};
    default:
      return LineVerdict::no_match(consumed);
  }
}

// The first fill of a file's buffer, and every attempt from the line's
// start; false when the file holds nothing.
bool line_ready(LineBuffer& b, std::FILE* stream) {
  if (b.cursor == nullptr) {
    if (buffer_fill(b, stream, b.storage, kLineBufferSize) < 0) return false;
    b.line_start = b.buf_start;
  }
  b.cursor = b.line_start;
  return true;
}

// From the line's start, where a plan that did not read the line left it.
LineVerdict read_by_items(LogReader& r, std::FILE* stream, const LogFormat& format) {
  // A list head that never received a format matches nothing.
  if (format.items == nullptr) return LineVerdict::no_match(0);
  LineBuffer& b = r.buffer;
  const ItemDescriptor* literal = &kItemDescriptors[kRowLiteral];
  const ItemDescriptor* header = &kItemDescriptors[kRowHeader];
  // The cursor lives in a register between the items matched here and is
  // handed to the routines through the buffer.
  char* cursor = b.cursor;
  ItemAnswer answer = ItemAnswer::kAccepted;
  const FormatItem* item = format.items;
  for (; item->descriptor != nullptr; item = item->next) {
    bool at_data_end = false;
    if (cursor >= b.refill_mark) {
      b.cursor = cursor;
      if (cursor > b.refill_mark && !line_fills_buffer(b)) buffer_refill(b, stream);
      cursor = b.cursor;
      at_data_end = cursor == b.data_end;
      if (at_data_end && buffer_short(b)) {
        answer = ItemAnswer::kEndOfInput;
        break;
      }
    }
    // Half the items of the usual formats are single characters: they are
    // matched here rather than through a call. At the end of a full buffer
    // the byte there is only a stale sentinel.
    if (item->descriptor == literal) {
      if (at_data_end || static_cast<uint8_t>(*cursor) != item->arg) {
        answer = ItemAnswer::kRejected;
        break;
      }
      ++cursor;
      continue;
    }
    b.cursor = cursor;
    answer = item->descriptor == header ? read_header_line(r, stream, item->arg)
                                        : item->descriptor->parse(r, stream, item->descriptor->target, item->arg);
    cursor = b.cursor;
    if (answer != ItemAnswer::kAccepted) break;
  }
  b.cursor = cursor;
  if (answer == ItemAnswer::kAccepted) return {Verdict::kParsed};
  int consumed = static_cast<int>(cursor - b.line_start);
  undo_strings(r.fields, format.items, item);
  return verdict_of(r.fields, answer, consumed);
}

}  // namespace

LineVerdict parse_line(LogReader& reader, std::FILE* stream, const LogFormat& format) {
  if (!line_ready(reader.buffer, stream)) return {Verdict::kEndOfInput};
  if (format.plan != nullptr && parse_with_plan(reader, stream, *format.plan)) return {Verdict::kParsed};
  return read_by_items(reader, stream, format);
}

LineVerdict parse_line_after_plan(LogReader& reader, std::FILE* stream, const LogFormat& format) {
  // A plan that was tried found the buffer filled, and left the cursor at the line start.
  if (format.plan == nullptr || reader.buffer.cursor == nullptr) return parse_line(reader, stream, format);
  return read_by_items(reader, stream, format);
}

LineVerdict parse_line_by_items(LogReader& reader, std::FILE* stream, const LogFormat& format) {
  if (!line_ready(reader.buffer, stream)) return {Verdict::kEndOfInput};
  return read_by_items(reader, stream, format);
}
