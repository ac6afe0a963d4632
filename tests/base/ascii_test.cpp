#include "base/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every byte, classified as the configuration language and the logfiles
// read it: a letter or a digit is one of ASCII's, never a byte above 0x7F
// (a negative char), whatever a locale would say of it.
TEST(Ascii, OnlyAsciiLettersAndDigitsAreLettersAndDigits) {
  for (int byte = 0; byte < 256; ++byte) {
    char c = static_cast<char>(byte);
    bool upper = byte >= 'A' && byte <= 'Z';
    bool lower = byte >= 'a' && byte <= 'z';
    bool digit = byte >= '0' && byte <= '9';
    EXPECT_EQ(is_upper(c), upper) << byte;
    EXPECT_EQ(is_lower(c), lower) << byte;
    EXPECT_EQ(is_digit(c), digit) << byte;
    EXPECT_EQ(is_letter(c), upper || lower) << byte;
    EXPECT_EQ(is_letter_or_digit(c), upper || lower || digit) << byte;
    EXPECT_EQ(is_blank(c), byte == ' ' || byte == '\t') << byte;
    EXPECT_EQ(to_lower(c), upper ? static_cast<char>(byte + 32) : c) << byte;
    EXPECT_EQ(to_upper(c), lower ? static_cast<char>(byte - 32) : c) << byte;
    if (digit) {
      EXPECT_EQ(digit_value(c), byte - '0');
    }
  }
}

struct WordCase {
  std::string a;
  std::string b;
  bool same;        // same_word(a, b)
  bool a_starts_b;  // starts_with_word(a, b)
};

const WordCase kWordCases[] = {
    {"stdin", "STDIN", true, true},
    {"StdIn", "sTDiN", true, true},
    {"std", "stdin", false, false},
    {"stdin", "std", false, true},
    {"REGEXPI:a", "regexpi:", false, true},
    {"", "", true, true},
    {"none", "", false, true},
    // Only A to Z fold: '@' and '`' sit next to them, and Latin-1's accented
    // capitals (0xC9) are not the small letters 32 above them (0xE9).
    {"@", "`", false, false},
    {"[", "{", false, false},
    {"caf\xC9", "caf\xE9", false, false},
    {"caf\xC9", "CAF\xC9", true, true},
    // A byte in the middle, such as NUL, is compared like any other.
    {std::string("a\0b", 3), std::string("A\0B", 3), true, true},
    {std::string("a\0b", 3), "a", false, true},
};

TEST(Ascii, WordsCompareIgnoringTheCaseOfAsciiLettersOnly) {
  for (const WordCase& c : kWordCases) {
    EXPECT_EQ(same_word(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(same_word(c.b, c.a), c.same) << c.b << " / " << c.a;
    EXPECT_EQ(starts_with_word(c.a, c.b), c.a_starts_b) << c.a << " / " << c.b;
  }
}

}  // namespace
