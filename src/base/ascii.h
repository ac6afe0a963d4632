// Character and word tests on ASCII alone, whatever the locale: the
// configuration language, the logfiles and the report are all read byte by
// byte, and a locale must never change what a letter or a digit is.
#pragma once

#include <cstddef>
#include <string_view>

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The value of a digit character.
inline int digit_value(char c) { return c - '0'; }
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
inline bool is_letter(char c) { return is_upper(c) || is_lower(c); }
inline bool is_letter_or_digit(char c) { return is_letter(c) || is_digit(c); }
inline char to_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
inline char to_upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// The value of a hexadecimal digit, either case, or -1.
inline int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// The value of two hexadecimal digits at `text` (a %XX escape's), or -1.
inline int hex_pair_value(const char* text) {
  int high = hex_digit_value(text[0]);
  if (high < 0) return -1;
  int low = hex_digit_value(text[1]);
  return low < 0 ? -1 : high * 16 + low;
}

// Whether two words are equal ignoring the case of the letters A to Z.
inline bool same_word(std::string_view a, std::string_view b) {
  if (a.length() != b.length()) return false;
  for (std::size_t i = 0; i < a.length(); ++i) {
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  }
  return true;
}

// Whether `text` starts with `prefix`, ignoring the case of the letters.
inline bool starts_with_word(std::string_view text, std::string_view prefix) {
  return text.length() >= prefix.length() && same_word(text.substr(0, prefix.length()), prefix);
}
