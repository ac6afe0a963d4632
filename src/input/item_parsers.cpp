#include "input/item_parsers.h"

#include <cstddef>
#include <cstring>

#include "base/ascii.h"
#include "base/mem_pool.h"
#include "input/log_reader.h"
#include "input/stop_table.h"
#include "input/value_readers.h"

namespace {

// ---- Fields that end at a separator ----

void mark_separator(StopTable& stops, uint8_t separator) {
  if (separator != kBlanksFollow) {
    stop_at(stops, separator);
    return;
  }
  stop_at(stops, ' ');
  stop_at(stops, '\t');
}

void unmark_separator(StopTable& stops, uint8_t separator) {
  if (separator != kBlanksFollow) {
    stop_no_longer_at(stops, separator);
    return;
  }
  stop_no_longer_at(stops, ' ');
  stop_no_longer_at(stops, '\t');
}

char sentinel_for(uint8_t separator) { return separator == kBlanksFollow ? ' ' : static_cast<char>(separator); }

bool ends_field(char stop, uint8_t separator) {
  if (static_cast<uint8_t>(stop) == separator) return true;
  if (separator == '\n') return stop == '\r';
  if (separator == kBlanksFollow) return is_blank(stop);
  return false;
}

// Scans to the first stop byte from `p`, refilling once when the scan
// reaches the end of the data, or stops within `look_ahead` bytes of it
// where `goes_on` must read that far past the stop to decide; `start`
// follows the line if it moves. `goes_on` continues a scan from a stop
// byte that is not the end.
template <typename Scan, typename Continue>
char* scan_with_refill(LineBuffer& b, std::FILE* stream, char*& start, char* p, char sentinel,
                       std::ptrdiff_t look_ahead, Scan&& scan, Continue&& goes_on) {
  for (int refills = 0;; ++refills) {
    *b.data_end = sentinel;
    bool can_refill = refills == 0 && !line_fills_buffer(b);
    for (;;) {
      p = scan(p);
      if (can_refill && b.data_end - p <= look_ahead) break;
      if (p == b.data_end || !goes_on(p)) return p;
      ++p;
    }
    std::ptrdiff_t start_at = line_offset(b, start);
    std::ptrdiff_t at = line_offset(b, p);
    buffer_refill(b, stream);
    start = at_line_offset(b, start_at);
    p = at_line_offset(b, at);
  }
}

// The end of a field that runs to `separator`, or null (with the cursor at
// the byte that stopped it) when the field does not end there.
char* checked_end(LineBuffer& b, char* stop, uint8_t separator) {
  if (stop == b.data_end || !ends_field(*stop, separator)) {
    b.cursor = stop;
    return nullptr;
  }
  return stop;
}

// A field that the separator ends only where `goes_on` says it does.
template <typename Continue>
char* field_end(LineBuffer& b, std::FILE* stream, char*& start, uint8_t separator, char sentinel,
                std::ptrdiff_t look_ahead, Continue&& goes_on) {
  mark_separator(b.stops, separator);
  const StopTable& stops = b.stops;
  auto scan = [&stops](char* p) { return scan_to_stop(stops, p); };
  char* stop = scan_with_refill(b, stream, start, start, sentinel, look_ahead, scan, goes_on);
  unmark_separator(b.stops, separator);
  return checked_end(b, stop, separator);
}

// A field that its first separator ends.
[[gnu::noinline]] char* field_end_with_refill(LineBuffer& b, std::FILE* stream, char*& start, uint8_t separator,
                                              uint8_t first, uint8_t second) {
  auto scan = [first, second](char* p) { return scan_to_field_end(p, first, second); };
  char* stop = scan_with_refill(b, stream, start, start, sentinel_for(separator), 0, scan, [](char*) { return false; });
  return checked_end(b, stop, separator);
}

// Most fields end well inside the data: one scan, no refill.
inline char* plain_field_end(LineBuffer& b, std::FILE* stream, char*& start, uint8_t separator) {
  uint8_t first = separator == kBlanksFollow ? ' ' : separator;
  uint8_t second = separator == kBlanksFollow ? '\t' : separator;
  *b.data_end = sentinel_for(separator);
  char* stop = scan_to_field_end(start, first, second);
  if (stop == b.data_end) return field_end_with_refill(b, stream, start, separator, first, second);
  return checked_end(b, stop, separator);
}

// A field ending the line takes the line end with it, blank lines included;
// one followed by %w leaves the blanks to it.
void consume_separator(LineBuffer& b, std::FILE* stream, char* stop, uint8_t separator) {
  if (separator == '\n') b.cursor = skip_bytes(b, stream, stop, 'a', is_line_end);
  else if (separator == kBlanksFollow) b.cursor = stop;
  else b.cursor = stop + 1;
}

char* store(LineFields& fields, FieldAt target, const char* start, const char* stop) {
  return carve_line_string(fields, string_slot(target), start, static_cast<std::size_t>(stop - start));
}

// ---- Status words ----

struct StatusWord {
  const char* word;
  int32_t status;
};

constexpr StatusWord kStatusWords[] = {
    {"ERR!", 404}, {"PRIV", 401}, {"not modified", 304}, {"get file", 200}, {"get failed", 499},
};

int32_t status_of_word(const char* word, std::size_t length) {
  for (const StatusWord& row : kStatusWords) {
    if (std::strlen(row.word) == length && std::memcmp(row.word, word, length) == 0) return row.status;
  }
  if (length >= 2 && word[0] == 'O' && word[1] == 'K') return 200;
  return kNoStatusCode;
}

// Numeric items read no further than the NUL sentinel.
char* numeric_start(LineBuffer& b) {
  *b.data_end = '\0';
  return b.cursor;
}

// A number has no length limit, so one whose reading stopped on the
// sentinel may go on past it: the item reads it again from its start once
// the buffer is refilled (which moves the line to the buffer's start, so
// this happens once at most).
bool refilled_under(LineBuffer& b, std::FILE* stream, const char* stop) {
  if (stop != b.data_end || line_fills_buffer(b)) return false;
  buffer_refill(b, stream);
  return true;
}

ItemAnswer blanks(LineBuffer& b, std::FILE* stream, bool at_least_one) {
  char* p = numeric_start(b);
  if (at_least_one && !is_blank(*p)) return ItemAnswer::kRejected;
  b.cursor = skip_bytes(b, stream, p, '\0', is_blank);
  return ItemAnswer::kAccepted;
}

// A value of a few bytes at the cursor, through its reader.
template <typename Value, typename Read>
inline ItemAnswer read_fixed(LogReader& r, FieldAt target, Read&& read) {
  char* p = read(numeric_start(r.buffer), field_at<Value>(r.fields, target));
  if (p == nullptr) return ItemAnswer::kRejected;
  r.buffer.cursor = p;
  return ItemAnswer::kAccepted;
}

// A number of any length at the cursor: read again after a refill when it
// ran to the end of the data.
template <typename Value, typename Read>
inline ItemAnswer read_number(LogReader& r, std::FILE* stream, FieldAt target, Read&& read) {
  Value value{};
  char* p = read(numeric_start(r.buffer), value);
  if (p == nullptr) return ItemAnswer::kRejected;
  if (refilled_under(r.buffer, stream, p)) {
    p = read(numeric_start(r.buffer), value);
    if (p == nullptr) return ItemAnswer::kRejected;
  }
  field_at<Value>(r.fields, target) = value;
  r.buffer.cursor = p;
  return ItemAnswer::kAccepted;
}

}  // namespace

ItemAnswer parse_string(LogReader& r, std::FILE* stream, FieldAt target, uint8_t separator) {
  char* start = r.buffer.cursor;
  char* stop = plain_field_end(r.buffer, stream, start, separator);
  if (stop == nullptr) return ItemAnswer::kRejected;
  store(r.fields, target, start, stop);
  consume_separator(r.buffer, stream, stop, separator);
  return ItemAnswer::kAccepted;
}

ItemAnswer parse_referrer_log(LogReader& r, std::FILE* stream, FieldAt target, uint8_t separator) {
  char* start = r.buffer.cursor;
  // The separator ends the referrer only before "->", so a separator at the
  // end of the data is judged after a refill. At the true end the sentinel
  // CR fails the arrow, and nothing past the sentinel is read.
  auto before_arrow = [separator](char* p) {
    return static_cast<uint8_t>(*p) == separator && !always_stops(separator) && !(p[1] == '-' && p[2] == '>');
  };
  char* stop = field_end(r.buffer, stream, start, separator, '\r', 2, before_arrow);
  if (stop == nullptr) return ItemAnswer::kRejected;
  store(r.fields, target, start, stop);
  consume_separator(r.buffer, stream, stop, separator);
  return ItemAnswer::kAccepted;
}

ItemAnswer parse_plus_browser(LogReader& r, std::FILE* stream, FieldAt target, uint8_t separator) {
  char* start = r.buffer.cursor;
  char* stop = plain_field_end(r.buffer, stream, start, separator);
  if (stop == nullptr) return ItemAnswer::kRejected;
  for (char* c = store(r.fields, target, start, stop); *c != '\0'; ++c) {
    if (*c == '+') *c = ' ';
  }
  consume_separator(r.buffer, stream, stop, separator);
  return ItemAnswer::kAccepted;
}

ItemAnswer parse_junk(LogReader& r, std::FILE* stream, FieldAt, uint8_t separator) {
  char* start = r.buffer.cursor;
  char* stop = plain_field_end(r.buffer, stream, start, separator);
  if (stop == nullptr) return ItemAnswer::kRejected;
  consume_separator(r.buffer, stream, stop, separator);
  return ItemAnswer::kAccepted;
}

ItemAnswer parse_status_word(LogReader& r, std::FILE* stream, FieldAt target, uint8_t separator) {
  char* start = r.buffer.cursor;
  char* stop = plain_field_end(r.buffer, stream, start, separator);
  if (stop == nullptr || stop == start) return ItemAnswer::kRejected;
  field_at<int32_t>(r.fields, target) = status_of_word(start, static_cast<std::size_t>(stop - start));
  consume_separator(r.buffer, stream, stop, separator);
  return ItemAnswer::kAccepted;
}

ItemAnswer parse_day_or_hour(LogReader& r, std::FILE*, FieldAt target, uint8_t) {
  return read_fixed<int32_t>(r, target, [](char* p, int32_t& v) { return read_day_or_hour(p, v); });
}

ItemAnswer parse_month_number(LogReader& r, std::FILE*, FieldAt target, uint8_t) {
  return read_fixed<int32_t>(r, target, [](char* p, int32_t& v) { return read_month_number(p, v); });
}

ItemAnswer parse_month_name(LogReader& r, std::FILE*, FieldAt target, uint8_t) {
  return read_fixed<int32_t>(r, target, [](char* p, int32_t& v) { return read_month_name(p, v); });
}

ItemAnswer parse_two_digit_year(LogReader& r, std::FILE*, FieldAt target, uint8_t) {
  return read_fixed<int32_t>(r, target, [](char* p, int32_t& v) { return read_two_digit_year(p, v); });
}

ItemAnswer parse_four_digit_year(LogReader& r, std::FILE*, FieldAt target, uint8_t) {
  return read_fixed<int32_t>(r, target, [](char* p, int32_t& v) { return read_four_digit_year(p, v); });
}

ItemAnswer parse_minute(LogReader& r, std::FILE*, FieldAt target, uint8_t) {
  return read_fixed<int32_t>(r, target, [](char* p, int32_t& v) { return read_minute(p, v); });
}

ItemAnswer parse_am_pm(LogReader& r, std::FILE*, FieldAt target, uint8_t) {
  return read_fixed<char>(r, target, [](char* p, char& v) { return read_am_pm(p, v); });
}

ItemAnswer parse_status(LogReader& r, std::FILE*, FieldAt target, uint8_t) {
  return read_fixed<int32_t>(r, target, [](char* p, int32_t& v) { return read_status(p, v); });
}

ItemAnswer parse_unsigned(LogReader& r, std::FILE* stream, FieldAt target, uint8_t) {
  return read_number<uint32_t>(r, stream, target, [](char* p, uint32_t& v) { return read_unsigned(p, v); });
}

ItemAnswer parse_seconds(LogReader& r, std::FILE* stream, FieldAt target, uint8_t) {
  return read_number<uint32_t>(r, stream, target, [](char* p, uint32_t& v) { return read_seconds(p, v); });
}

ItemAnswer parse_bytes(LogReader& r, std::FILE* stream, FieldAt target, uint8_t) {
  auto read = [](char* p, double& v) { return read_bytes(p, v); };
  // A dash is no number, and no refill is due after it.
  if (*numeric_start(r.buffer) == '-') return read_fixed<double>(r, target, read);
  return read_number<double>(r, stream, target, read);
}

ItemAnswer parse_blanks(LogReader& r, std::FILE* stream, FieldAt, uint8_t) { return blanks(r.buffer, stream, true); }

ItemAnswer parse_optional_blanks(LogReader& r, std::FILE* stream, FieldAt, uint8_t) {
  return blanks(r.buffer, stream, false);
}

ItemAnswer parse_end_of_line(LogReader& r, std::FILE* stream, FieldAt, uint8_t) {
  return accepted_if(skip_line_end(r.buffer, stream));
}

ItemAnswer parse_literal(LogReader& r, std::FILE*, FieldAt, uint8_t character) {
  LineBuffer& b = r.buffer;
  // At the end of a full buffer the byte there is only a stale sentinel.
  if (b.cursor == b.data_end || static_cast<uint8_t>(*b.cursor) != character) return ItemAnswer::kRejected;
  ++b.cursor;
  return ItemAnswer::kAccepted;
}

// ---- The item table ----

namespace {

constexpr FieldAt value_field_at(std::size_t offset) { return static_cast<FieldAt>(offset); }

}  // namespace

// The rows of VANTREL_ITEM_ROWS, each with its routine of this file.
#define value_field(member) value_field_at(offsetof(LineFields, member))
#define VANTREL_ROW(name, code, slot, separator, parse, target) {code, slot, separator, parse, target},
const ItemDescriptor kItemDescriptors[kDescriptorRows] = {VANTREL_ITEM_ROWS(VANTREL_ROW)};
#undef VANTREL_ROW
#undef value_field
