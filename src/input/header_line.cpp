/*
 * Isolates the current line in the buffer and gets new formats from it, either by guessing from
 * its look or by passing it to read_header, then records the resulting list in the reader. A
 * guessed line stays at the cursor, while a translated header is stepped over.
 */
#include "input/header_line.h"

#include <string>

#include "input/format_detection.h"
#include "input/format_lists.h"
#include "input/header_formats.h"
#include "records/run_values.h"

namespace {

ItemAnswer format_of_line(const FirstLine& line) {
  const char* builtin = detect_format(line);
  if (builtin == nullptr) return ItemAnswer::kCannotDetect;
  std::string name = builtin;
  add_formats(g_run.current_formats, name.data());
  return ItemAnswer::kFormatReplaced;
}

}  // namespace

ItemAnswer read_header_line(LogReader& r, std::FILE* stream, uint8_t digit) {
  if (g_run.current_formats != nullptr) g_run.current_formats->replace_on_next = 1;
  LineBuffer& b = r.buffer;
  char* end = find_line_end(b, stream);
  if (end == nullptr) return ItemAnswer::kRejected;
  // The NUL overwrites the line end inside the shared buffer, so the byte is saved here and put
  // back on both paths, before the line is read again or skipped.
  char ending = *end;
  *end = '\0';
  if (digit == '0' || digit == '1') {
    FirstLine line{b.cursor, static_cast<std::size_t>(end - b.cursor), end + 1, b.data_end};
    ItemAnswer answer = format_of_line(line);
    *end = ending;
    r.fields.header_formats = g_run.current_formats;
    return answer;  // the same line is read again with the new formats
  }
  ItemAnswer answer = read_header(digit, b.cursor);
  *end = ending;
  if (answer != ItemAnswer::kFormatReplaced) return answer;
  r.fields.header_formats = g_run.current_formats;
  b.cursor = end + 1;
  if (b.cursor > b.refill_mark && !line_fills_buffer(b)) buffer_refill(b, stream);
  skip_line_end(b, stream);
  return answer;
}
