// The readers of the values in a logfile line (days, hours, months, years,
// minutes, status codes, byte counts, the common date), shared by the item
// routines and the compiled plans, so that both read every value alike.
// Each reads at `p`, where the data ends on a sentinel that none of them
// accepts, and answers the position after the value, or null (with the
// value untouched) when the text is not what the item takes.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/ascii.h"

// ---- Month names ----

constexpr uint32_t month_hash(uint32_t key) { return ((key * 71u) >> 18) & 15u; }

constexpr uint32_t month_key(const char* name) {
  return static_cast<uint32_t>(name[0]) | static_cast<uint32_t>(name[1]) << 8 | static_cast<uint32_t>(name[2]) << 16;
}

// Months by a hash of their lower-case names, each slot keeping its whole
// key; the hash puts the twelve names in twelve slots.
struct MonthSlot {
  uint32_t key = 0;
  int32_t month = -1;
};

struct MonthTable {
  MonthSlot slots[16];
  constexpr MonthTable() {
    constexpr const char* kNames[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int32_t m = 0; m < 12; ++m) slots[month_hash(month_key(kNames[m]))] = {month_key(kNames[m]), m};
  }
};

inline constexpr MonthTable kMonths;

// A letter's lower case is its byte with 0x20 set, and no other byte sets
// to a lower-case letter that way, so the names compare ignoring case.
// Three bytes are read at once: a sentinel among them matches no name, and
// the bytes after it are the buffer's spare ones.
inline int32_t month_at(const char* p) {
  uint32_t key = static_cast<uint32_t>(static_cast<uint8_t>(p[0] | 0x20)) |
                 static_cast<uint32_t>(static_cast<uint8_t>(p[1] | 0x20)) << 8 |
                 static_cast<uint32_t>(static_cast<uint8_t>(p[2] | 0x20)) << 16;
  const MonthSlot& slot = kMonths.slots[month_hash(key)];
  return slot.key == key ? slot.month : -1;
}

inline int32_t two_digits(const char* p) { return digit_value(p[0]) * 10 + digit_value(p[1]); }

// ---- Date and time ----

// %d, %h: a digit or a space, then perhaps a digit.
template <typename Char>
inline Char* read_day_or_hour(Char* p, int32_t& value) {
  if (!is_digit(*p) && *p != ' ') return nullptr;
  int32_t read = *p == ' ' ? 0 : digit_value(*p);
  ++p;
  if (is_digit(*p)) read = read * 10 + digit_value(*p++);
  value = read;
  return p;
}

// %m: one or two digits, not all zero; January is 0.
template <typename Char>
inline Char* read_month_number(Char* p, int32_t& value) {
  if (!is_digit(*p)) return nullptr;
  int32_t read = digit_value(*p++);
  if (is_digit(*p)) read = read * 10 + digit_value(*p++);
  if (read == 0) return nullptr;
  value = read - 1;
  return p;
}

// %M: a month's name in its first three letters, any case.
template <typename Char>
inline Char* read_month_name(Char* p, int32_t& value) {
  int32_t month = month_at(p);
  if (month < 0) return nullptr;
  value = month;
  return p + 3;
}

// %y: two digits, 70-99 the twentieth century.
template <typename Char>
inline Char* read_two_digit_year(Char* p, int32_t& value) {
  if (!is_digit(p[0]) || !is_digit(p[1])) return nullptr;
  int32_t read = two_digits(p);
  value = read + (read < 70 ? 2000 : 1900);
  return p + 2;
}

// %Y: four digits.
template <typename Char>
inline Char* read_four_digit_year(Char* p, int32_t& value) {
  if (!is_digit(p[0]) || !is_digit(p[1]) || !is_digit(p[2]) || !is_digit(p[3])) return nullptr;
  value = two_digits(p) * 100 + two_digits(p + 2);
  return p + 4;
}

// %n: two digits.
template <typename Char>
inline Char* read_minute(Char* p, int32_t& value) {
  if (!is_digit(p[0]) || !is_digit(p[1])) return nullptr;
  value = two_digits(p);
  return p + 2;
}

// %a: a or p, any case.
template <typename Char>
inline Char* read_am_pm(Char* p, char& value) {
  char letter = to_lower(*p);
  if (letter != 'a' && letter != 'p') return nullptr;
  value = letter;
  return p + 1;
}

// "dd/Mon/yyyy:hh:mm": the date of the common formats in its usual 17
// bytes. Lines come in time order, so most repeat the date of the line
// before, down to the minute: a reader remembers that text and its values,
// and a line with the same 17 bytes takes the values without reading them.
inline constexpr std::size_t kClfDateBytes = 17;

struct ClfDate {
  char text[kClfDateBytes] = {};
  int32_t day = 0, month = 0, year = 0, hour = 0, minute = 0;
  bool known = false;
};

// The date read as the nine items it stands for ("%d/%M/%Y:%h:%n") read
// it; false for any other layout (a one-digit day, say), which those items
// then read one by one.
inline bool read_clf_date(const char* p, ClfDate& date) {
  if (p[2] != '/' || p[6] != '/' || p[11] != ':' || p[14] != ':') return false;
  if (read_day_or_hour(p, date.day) != p + 2 || read_day_or_hour(p + 12, date.hour) != p + 14) return false;
  if (read_month_name(p + 3, date.month) == nullptr || read_four_digit_year(p + 7, date.year) == nullptr ||
      read_minute(p + 15, date.minute) == nullptr)
    return false;
  std::memcpy(date.text, p, kClfDateBytes);
  date.known = true;
  return true;
}

// ---- Numbers ----

// %c: three digits from 100 to 599, or "-" for 200.
template <typename Char>
inline Char* read_status(Char* p, int32_t& value) {
  if (*p == '-') {
    value = 200;
    return p + 1;
  }
  if (*p < '1' || *p > '5' || !is_digit(p[1]) || !is_digit(p[2])) return nullptr;
  value = digit_value(p[0]) * 100 + two_digits(p + 1);
  return p + 3;
}

// Eight bytes as one word, the first byte the lowest whatever the
// processor's byte order, as the literals and the digit sums take it.
inline uint64_t load64(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The number of leading digits among the eight bytes of `word` (the first
// byte the lowest): a byte is a digit when its high nibble is 3 and adding 6
// leaves it so. A carry out of a byte that is no digit spoils only the
// bytes after it, which are not counted.
inline int leading_digits(uint64_t word) {
  constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull;
  constexpr uint64_t kThrees = 0x3030303030303030ull;
  uint64_t wrong = ((word & kHigh) ^ kThrees) | (((word + 0x0606060606060606ull) & kHigh) ^ kThrees);
  return wrong == 0 ? 8 : __builtin_ctzll(wrong) / 8;
}

// The digits at `p` (at least one) as a count of bytes: the sum of digits
// in doubles, which up to 15 digits is the exact integer at every step.
// Fewer than eight digits are read together, as one word; the word may
// reach into the buffer's spare bytes.
template <typename Char>
inline Char* read_byte_digits(Char* p, double& value) {
  uint64_t word = load64(p);
  int digits = leading_digits(word);
  if (digits < 8) {
    // The digits moved to the word's top, zeros below them, then summed in
    // pairs, fours and eights.
    word = (word - 0x3030303030303030ull) << (8 * (8 - digits));
    word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFull;
    word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFull;
    word = (word * 10000 + (word >> 32)) & 0x00000000FFFFFFFFull;
    value = static_cast<double>(word);
    return p + digits;
  }
  Char* q = p;
  uint64_t whole = 0;
  for (; is_digit(*q); ++q) whole = whole * 10 + static_cast<uint64_t>(digit_value(*q));
  if (q - p <= 15) {
    value = static_cast<double>(whole);
    return q;
  }
  double sum = 0;
  for (; is_digit(*p); ++p) sum = sum * 10 + digit_value(*p);
  value = sum;
  return p;
}

// %b: digits, or "-" for none.
template <typename Char>
inline Char* read_bytes(Char* p, double& value) {
  if (*p == '-') {
    value = 0;
    return p + 1;
  }
  if (!is_digit(*p)) return nullptr;
  return read_byte_digits(p, value);
}

// %U, %T: digits whose value stays in the signed 32-bit range the counts use.
template <typename Char>
inline Char* read_unsigned(Char* p, uint32_t& value) {
  if (!is_digit(*p)) return nullptr;
  uint32_t read = 0;
  for (; is_digit(*p); ++p) {
    // Ten times more would no longer fit.
    if (read > 214748363) return nullptr;
    read = read * 10 + static_cast<uint32_t>(digit_value(*p));
  }
  value = read;
  return p;
}

// %t: seconds as milliseconds. Four or more integer digits count as 1000
// seconds; decimals beyond the thousandths are read and dropped.
template <typename Char>
inline Char* read_seconds(Char* p, uint32_t& value) {
  if (!is_digit(*p)) return nullptr;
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
  if (*p == '.') {
    ++p;
    bool counted = integer_digits < 4;
    for (uint32_t scale = 100; is_digit(*p); ++p, scale /= 10) {
      if (counted) millis += scale * static_cast<uint32_t>(digit_value(*p));
    }
  }
  value = millis;
  return p;
}
