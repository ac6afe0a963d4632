#include "input/item_parsers.h"

#include <cstring>

#include "base/ascii.h"
#include "base/mem_pool.h"
#include "input/line_buffer.h"
#include "input/stop_table.h"
#include "records/line_fields.h"

StringTarget kStringTargets[6] = {
    {&field_pools[0], &g_fields.strings[0]}, {&field_pools[1], &g_fields.strings[1]},
    {&field_pools[2], &g_fields.strings[2]}, {&field_pools[3], &g_fields.strings[3]},
    {&field_pools[4], &g_fields.strings[4]}, {&field_pools[5], &g_fields.strings[5]},
};
StringTarget kQueryTarget = {&args_pool, &g_fields.query};
StringTarget kSecondaryHostTarget = {&secondary_host_pool, &g_fields.secondary_host};

namespace {


// ---- Fields that end at a separator ----

void mark_separator(uint8_t separator) {
  if (separator != kBlanksFollow) {
    stop_at(separator);
    return;
  }
  stop_at(' ');
  stop_at('\t');
}

void unmark_separator(uint8_t separator) {
  if (separator != kBlanksFollow) {
    stop_no_longer_at(separator);
    return;
  }
  stop_no_longer_at(' ');
  stop_no_longer_at('\t');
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
char* scan_with_refill(std::FILE* stream, char*& start, char* p, char sentinel, std::ptrdiff_t look_ahead, Scan&& scan,
                       Continue&& goes_on) {
  for (int refills = 0;; ++refills) {
    *g_line.data_end = sentinel;
    bool can_refill = refills == 0 && !line_fills_buffer();
    for (;;) {
      p = scan(p);
      if (can_refill && g_line.data_end - p <= look_ahead) break;
      if (p == g_line.data_end || !goes_on(p)) return p;
      ++p;
    }
    std::ptrdiff_t start_at = line_offset(start);
    std::ptrdiff_t at = line_offset(p);
    buffer_refill(stream);
    start = at_line_offset(start_at);
    p = at_line_offset(at);
  }
}

// The end of a field that runs to `separator`, or null (with the cursor at
// the byte that stopped it) when the field does not end there.
char* checked_end(char* stop, uint8_t separator) {
  if (stop == g_line.data_end || !ends_field(*stop, separator)) {
    g_line.cursor = stop;
    return nullptr;
  }
  return stop;
}

// A field that the separator ends only where `goes_on` says it does.
template <typename Continue>
char* field_end(std::FILE* stream, char*& start, uint8_t separator, char sentinel, std::ptrdiff_t look_ahead,
                Continue&& goes_on) {
  mark_separator(separator);
  char* stop = scan_with_refill(stream, start, start, sentinel, look_ahead, scan_to_stop, goes_on);
  unmark_separator(separator);
  return checked_end(stop, separator);
}

// A field that its first separator ends.
[[gnu::noinline]] char* field_end_with_refill(std::FILE* stream, char*& start, uint8_t separator, uint8_t first,
                                              uint8_t second) {
  auto scan = [first, second](char* p) { return scan_to_field_end(p, first, second); };
  char* stop = scan_with_refill(stream, start, start, sentinel_for(separator), 0, scan, [](char*) { return false; });
  return checked_end(stop, separator);
}

// Most fields end well inside the data: one scan, no refill.
inline char* plain_field_end(std::FILE* stream, char*& start, uint8_t separator) {
  uint8_t first = separator == kBlanksFollow ? ' ' : separator;
  uint8_t second = separator == kBlanksFollow ? '\t' : separator;
  *g_line.data_end = sentinel_for(separator);
  char* stop = scan_to_field_end(start, first, second);
  if (stop == g_line.data_end) return field_end_with_refill(stream, start, separator, first, second);
  return checked_end(stop, separator);
}

// A field ending the line takes the line end with it, blank lines included;
// one followed by %w leaves the blanks to it.
void consume_separator(std::FILE* stream, char* stop, uint8_t separator) {
  if (separator == '\n') g_line.cursor = skip_bytes(stream, stop, 'a', is_line_end);
  else if (separator == kBlanksFollow) g_line.cursor = stop;
  else g_line.cursor = stop + 1;
}

char* store(void* target, const char* start, const char* stop) {
  auto* where = static_cast<StringTarget*>(target);
  char* text = pool_copy(*where->pool, start, static_cast<std::size_t>(stop - start));
  *where->field = text;
  return text;
}

// ---- Status words ----

struct StatusWord {
  const char* word;
  int32_t status;
};

constexpr StatusWord kStatusWords[] = {
    {"ERR!", 404}, {"PRIV", 401}, {"not modified", 304}, {"get file", 200}, {"get failed", 499},
};

constexpr int32_t kNoStatusWord = 1000;

int32_t status_of_word(const char* word, std::size_t length) {
  for (const StatusWord& row : kStatusWords) {
    if (std::strlen(row.word) == length && std::memcmp(row.word, word, length) == 0) return row.status;
  }
  if (length >= 2 && word[0] == 'O' && word[1] == 'K') return 200;
  return kNoStatusWord;
}

// Numeric items read no further than the NUL sentinel.
char* numeric_start() {
  *g_line.data_end = '\0';
  return g_line.cursor;
}

// A number has no length limit, so one whose reading stopped on the
// sentinel may go on past it: the item reads it again from its start once
// the buffer is refilled (which moves the line to the buffer's start, so
// this happens once at most).
bool refilled_under(std::FILE* stream, const char* stop) {
  if (stop != g_line.data_end || line_fills_buffer()) return false;
  buffer_refill(stream);
  return true;
}

int blanks(std::FILE* stream, bool at_least_one) {
  char* p = numeric_start();
  if (at_least_one && !is_blank(*p)) return 0;
  g_line.cursor = skip_bytes(stream, p, '\0', is_blank);
  return 1;
}

// Milliseconds of a time in seconds: four or more integer digits count as
// 1000 seconds; decimals beyond the thousandths are read and dropped.
uint32_t seconds_as_millis(char*& p) {
  int integer_digits = 0;
  while (is_digit(p[integer_digits])) ++integer_digits;
  uint32_t millis = 0;
  if (integer_digits >= 4) {
    millis = 1000000;
  } else {
    for (int i = 0; i < integer_digits; ++i) millis = millis * 10 + static_cast<uint32_t>(digit_value(p[i]));
    millis *= 1000;
  }
  p += integer_digits;
  if (*p != '.') return millis;
  ++p;
  bool counted = integer_digits < 4;
  for (uint32_t scale = 100; is_digit(*p); ++p, scale /= 10) {
    if (counted) millis += scale * static_cast<uint32_t>(digit_value(*p));
  }
  return millis;
}

}  // namespace

void give_back_string(StringTarget& target) {
  pool_undo(*target.pool);
  *target.field = nullptr;
}

int parse_string(std::FILE* stream, void* target, uint8_t separator) {
  char* start = g_line.cursor;
  char* stop = plain_field_end(stream, start, separator);
  if (stop == nullptr) return 0;
  store(target, start, stop);
  consume_separator(stream, stop, separator);
  return 1;
}

int parse_referrer_log(std::FILE* stream, void* target, uint8_t separator) {
  char* start = g_line.cursor;
  // The separator ends the referrer only before "->", so a separator at the
  // end of the data is judged after a refill. At the true end the sentinel
  // CR fails the arrow, and nothing past the sentinel is read.
  auto before_arrow = [separator](char* p) {
    return static_cast<uint8_t>(*p) == separator && !always_stops(separator) && !(p[1] == '-' && p[2] == '>');
  };
  char* stop = field_end(stream, start, separator, '\r', 2, before_arrow);
  if (stop == nullptr) return 0;
  store(target, start, stop);
  consume_separator(stream, stop, separator);
  return 1;
}

int parse_plus_browser(std::FILE* stream, void* target, uint8_t separator) {
  char* start = g_line.cursor;
  char* stop = plain_field_end(stream, start, separator);
  if (stop == nullptr) return 0;
  for (char* c = store(target, start, stop); *c != '\0'; ++c) {
    if (*c == '+') *c = ' ';
  }
  consume_separator(stream, stop, separator);
  return 1;
}

int parse_junk(std::FILE* stream, void*, uint8_t separator) {
  char* start = g_line.cursor;
  char* stop = plain_field_end(stream, start, separator);
  if (stop == nullptr) return 0;
  consume_separator(stream, stop, separator);
  return 1;
}

int parse_status_word(std::FILE* stream, void* target, uint8_t separator) {
  char* start = g_line.cursor;
  char* stop = plain_field_end(stream, start, separator);
  if (stop == nullptr) return 0;
  if (stop == start) return 0;
  *static_cast<int32_t*>(target) = status_of_word(start, static_cast<std::size_t>(stop - start));
  consume_separator(stream, stop, separator);
  return 1;
}

int parse_day_or_hour(std::FILE*, void* target, uint8_t) {
  char* p = numeric_start();
  if (!is_digit(*p) && *p != ' ') return 0;
  int32_t value = *p == ' ' ? 0 : digit_value(*p);
  ++p;
  if (is_digit(*p)) value = value * 10 + digit_value(*p++);
  *static_cast<int32_t*>(target) = value;
  g_line.cursor = p;
  return 1;
}

int parse_month_number(std::FILE*, void* target, uint8_t) {
  char* p = numeric_start();
  if (!is_digit(*p)) return 0;
  int32_t value = digit_value(*p++);
  if (is_digit(*p)) value = value * 10 + digit_value(*p++);
  if (value == 0) return 0;
  *static_cast<int32_t*>(target) = value - 1;
  g_line.cursor = p;
  return 1;
}

int parse_month_name(std::FILE*, void* target, uint8_t) {
  char* p = numeric_start();
  // Three bytes are read at once: a NUL sentinel among them matches no
  // name, and the bytes after it are the buffer's spare ones.
  int32_t month = month_at(p);
  if (month < 0) return 0;
  *static_cast<int32_t*>(target) = month;
  g_line.cursor = p + 3;
  return 1;
}

int parse_two_digit_year(std::FILE*, void* target, uint8_t) {
  char* p = numeric_start();
  if (!is_digit(p[0]) || !is_digit(p[1])) return 0;
  int32_t value = digit_value(p[0]) * 10 + digit_value(p[1]);
  *static_cast<int32_t*>(target) = value + (value < 70 ? 2000 : 1900);
  g_line.cursor = p + 2;
  return 1;
}

int parse_four_digit_year(std::FILE*, void* target, uint8_t) {
  char* p = numeric_start();
  int32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (!is_digit(p[i])) return 0;
    value = value * 10 + digit_value(p[i]);
  }
  *static_cast<int32_t*>(target) = value;
  g_line.cursor = p + 4;
  return 1;
}

int parse_minute(std::FILE*, void* target, uint8_t) {
  char* p = numeric_start();
  if (!is_digit(p[0]) || !is_digit(p[1])) return 0;
  *static_cast<int32_t*>(target) = digit_value(p[0]) * 10 + digit_value(p[1]);
  g_line.cursor = p + 2;
  return 1;
}

int parse_am_pm(std::FILE*, void* target, uint8_t) {
  char* p = numeric_start();
  char letter = to_lower(*p);
  if (letter != 'a' && letter != 'p') return 0;
  *static_cast<char*>(target) = letter;
  g_line.cursor = p + 1;
  return 1;
}

int parse_unsigned(std::FILE* stream, void* target, uint8_t arg) {
  char* p = numeric_start();
  if (!is_digit(*p)) return 0;
  uint32_t value = 0;
  for (; is_digit(*p); ++p) {
    // Ten times more would no longer fit the signed range the counts use.
    if (value > 214748363) return 0;
    value = value * 10 + static_cast<uint32_t>(digit_value(*p));
  }
  if (refilled_under(stream, p)) return parse_unsigned(stream, target, arg);
  *static_cast<uint32_t*>(target) = value;
  g_line.cursor = p;
  return 1;
}

int parse_seconds(std::FILE* stream, void* target, uint8_t arg) {
  char* p = numeric_start();
  if (!is_digit(*p)) return 0;
  uint32_t millis = seconds_as_millis(p);
  if (refilled_under(stream, p)) return parse_seconds(stream, target, arg);
  *static_cast<uint32_t*>(target) = millis;
  g_line.cursor = p;
  return 1;
}

int parse_status(std::FILE*, void* target, uint8_t) {
  char* p = numeric_start();
  if (*p == '-') {
    *static_cast<int32_t*>(target) = 200;
    g_line.cursor = p + 1;
    return 1;
  }
  if (*p < '1' || *p > '5' || !is_digit(p[1]) || !is_digit(p[2])) return 0;
  *static_cast<int32_t*>(target) = digit_value(p[0]) * 100 + digit_value(p[1]) * 10 + digit_value(p[2]);
  g_line.cursor = p + 3;
  return 1;
}

int parse_bytes(std::FILE* stream, void* target, uint8_t arg) {
  char* p = numeric_start();
  double value = 0;
  if (*p == '-') {
    ++p;
  } else {
    if (!is_digit(*p)) return 0;
    for (; is_digit(*p); ++p) value = value * 10 + digit_value(*p);
    if (refilled_under(stream, p)) return parse_bytes(stream, target, arg);
  }
  *static_cast<double*>(target) = value;
  g_line.cursor = p;
  return 1;
}

int parse_blanks(std::FILE* stream, void*, uint8_t) { return blanks(stream, true); }

int parse_optional_blanks(std::FILE* stream, void*, uint8_t) { return blanks(stream, false); }

int parse_end_of_line(std::FILE* stream, void*, uint8_t) { return skip_line_end(stream) ? 1 : 0; }

int parse_literal(std::FILE*, void*, uint8_t character) {
  // At the end of a full buffer the byte there is only a stale sentinel.
  if (g_line.cursor == g_line.data_end || static_cast<uint8_t>(*g_line.cursor) != character) return 0;
  ++g_line.cursor;
  return 1;
}
