// libFuzzer harness for the date readers and writers: FROM/TO texts through
// parse_date_bound, line dates through date_code_from_fields, and
// format_date with any format and any times.
//
// Input: the present (4 bytes, seconds), a flags byte, six 4-byte numbers
// (day, hour and minute of two times), then the FROM/TO text and the date
// format separated by a newline. Checks besides the sanitizers: parsing is
// repeatable; an absolute date comes back from its code as written; a valid
// line date comes back from its code; format_date writes exactly the length
// format_date_length announced, into a buffer of exactly that size. Any
// failure aborts. Nothing here is fatal.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "records/date_codes.h"

namespace {

enum Flag : uint8_t { kIsFrom = 1, kUtc = 2, kNumericMonth = 4 };

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "dates_fuzz: %s: \"%s\"\n", what, text.c_str());
  std::abort();
}

class Reader {
 public:
  Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  uint32_t number() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | byte();
    return value;
  }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // The rest up to a newline (or the end), cut at any NUL.
  std::string line() {
    std::string text;
    while (at_ < size_ && data_[at_] != '\n') text += static_cast<char>(data_[at_++]);
    if (at_ < size_) ++at_;
    text.resize(std::strlen(text.c_str()));
    return text;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

bool all_digits(const std::string& text, std::size_t from, std::size_t count) {
  if (text.size() < from + count) return false;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

int number_at(const std::string& text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

unsigned month_length(unsigned month, unsigned year) {
  static const unsigned kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kLengths[month] + (month == 1 && year % 4 == 0 ? 1 : 0);
}

// "YYMMDD" or "YYMMDD:HHMM", every field absolute: the code is that day
// (lowered to the month's length) at that time, or the day's first or last
// minute.
void check_absolute(const std::string& text, DateCode code, bool is_from, bool utc) {
  bool with_time = text.size() == 11 && text[6] == ':' && all_digits(text, 7, 4);
  if (!all_digits(text, 0, 6) || (text.size() != 6 && !with_time)) return;
  int yy = number_at(text, 0), mm = number_at(text, 2), dd = number_at(text, 4);
  if (mm < 1 || mm > 12 || dd < 1 || dd > 31) return;
  unsigned year = static_cast<unsigned>(yy < 70 ? 2000 + yy : 1900 + yy);
  unsigned month = static_cast<unsigned>(mm - 1);
  unsigned day = std::min(static_cast<unsigned>(dd), month_length(month, year));
  unsigned minute_of_day = is_from ? 0 : 23 * 60 + 59;
  if (with_time) {
    int hh = number_at(text, 7), mi = number_at(text, 9);
    if (hh > 23 || mi > 59) return;
    minute_of_day = static_cast<unsigned>(hh * 60 + mi);
  }
  DateCode local = utc ? code + kMinutesPerDay : code;
  CalendarDay parts = date_parts_of_day(local / kMinutesPerDay);
  if (parts.day != day || parts.month != month || parts.year != year || local % kMinutesPerDay != minute_of_day)
    fail("absolute date does not come back from its code", text);
}

void check_bound(std::time_t now, const std::string& text, uint8_t flags) {
  bool is_from = (flags & kIsFrom) != 0;
  bool utc = (flags & kUtc) != 0;
  DateCode first = 12345;
  DateCode second = 54321;
  int result = parse_date_bound(now, text.c_str(), first, is_from, utc);
  if (result != parse_date_bound(now, text.c_str(), second, is_from, utc))
    fail("parse_date_bound not repeatable", text);
  if (result != 0 && result != -1) fail("parse_date_bound result", text);
  if (result == -1 && first != 12345) fail("invalid text changed the code", text);
  if (result == 0 && first != second) fail("parse_date_bound not repeatable", text);
  if (result == 0) check_absolute(text, first, is_from, utc);
}

void check_line_date(unsigned hour, unsigned minute, unsigned day, unsigned month, unsigned year) {
  DateWindow window{};
  DateCode code = 0;
  DayPartCache days;
  int result = date_code_from_fields(code, window, hour, minute, day, month, year, 0, days);
  if (result < 0) return;
  CalendarDay parts = date_parts_of_day(code / kMinutesPerDay);
  if (parts.day != day || parts.month != month || parts.year != year || code % kMinutesPerDay != hour * 60 + minute)
    fail("line date does not come back from its code", std::to_string(year));
}

void check_format(const std::string& format, const uint32_t (&t)[6], bool numeric) {
  std::size_t length = format_date_length(format.c_str(), numeric);
  std::vector<char> buffer(length + 1, '\x7f');
  format_date(buffer.data(), format.c_str(), t[0], t[1], t[2], t[3], t[4], t[5], numeric);
  std::size_t written = std::strlen(buffer.data());
  bool blank = t[0] == 0 || t[0] == kNoDay;
  if (written != (blank ? 0 : length)) fail("format_date length differs from format_date_length", format);

  DateCode code = t[0];
  std::vector<char> coded(length + 1, '\x7f');
  format_date_code(coded.data(), format.c_str(), code, numeric);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzRun& run = FuzzRun::get();
  Reader in(data, size);
  auto now = static_cast<std::time_t>(in.number());
  uint8_t flags = in.byte();
  uint32_t times[6];
  for (uint32_t& value : times) value = in.number();
  std::string text = in.line();
  std::string format = in.line();

  check_bound(now, text, flags);
  // The times read as a line's fields, in the small ranges the line parsers give.
  check_line_date(times[1] % 32, times[2] % 64, times[0] % 40, times[3] % 16, 1960 + times[4] % 120);
  check_format(format, times, (flags & kNumericMonth) != 0);
  run.restore();
  return 0;
}
