/*
 * Tests the wildcard matcher in its two forms: wildmatch on terminated text with optional
 * captures, and wildmatch_range on a pair of pointers. A table fixes the expected captures, and a
 * slow recursive matcher then serves as the standard for random short inputs. The remaining tests
 * cover range ends, the limit on recorded runs and a long name that would defeat a full search.
 * Vectors start with a marker value, so a slot that should not be written can be checked too.
 */
#include "process/wildcard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "process/regex.h"

namespace {

// Neither an offset nor the -1 of an unset group, so it shows that a slot was never written.
constexpr int kUntouched = -7;

struct Pairs {
  int v[kMatchVectorSize];
  Pairs() { std::fill(v, v + kMatchVectorSize, kUntouched); }
};

struct WildCase {
  const char* text;
  const char* pattern;
  bool matches;
  std::vector<std::pair<int, int>> captures;  // one per run of stars
};

// Each run takes as little text as lets the rest match, and the last run takes what remains. For
// "aXbYbZc" against "a*b*c" the first run is "X", 1 to 2, and the second is "YbZ", 3 to 6.
// Adjacent stars count as one run.
const WildCase kCases[] = {
    {"aXbYbZc", "a*b*c", true, {{1, 2}, {3, 6}}},
    {"", "*", true, {{0, 0}}},
    {"", "?", false, {}},
    {"a", "?", true, {}},
    {"ab", "?", false, {}},
    {"abc", "abc", true, {}},
    {"abc", "abd", false, {}},
    {"abc", "ABC", false, {}},
    {"abc", "", false, {}},
    {"", "", true, {}},
    {"/x.gif", "*.gif", true, {{0, 2}}},
    {"/x.gif", "*.GIF", false, {}},
    {"/private/a.html", "/private/*", true, {{9, 15}}},
    {"abc", "a**c", true, {{1, 2}}},
    {"ac", "a***c", true, {{1, 1}}},
    {"a", "*a*", true, {{0, 0}, {1, 1}}},
    {"", "*a*", false, {}},
    {"bc", "*abc", false, {}},
    {"cd", "*ab*cd", false, {}},
    {"xaybzaybz", "*a?b*", true, {{0, 1}, {4, 9}}},
    {"/a/b/c.html", "*/*", true, {{0, 0}, {1, 11}}},
    {"/old/a/b.html", "/old/*", true, {{5, 13}}},
    {"abab", "*ab", true, {{0, 2}}},
    {"aab", "*a*b", true, {{0, 0}, {1, 2}}},
    {"page?x=1", "*?*", true, {{0, 0}, {1, 8}}},
};

TEST(Wildmatch, CasesAndTheirCapturePairs) {
  for (const WildCase& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " against \"" + c.text + "\"");
    Pairs pairs;
    ASSERT_EQ(wildmatch(c.text, c.pattern, pairs.v), c.matches);
    // Passing no vector must not change the answer.
    EXPECT_EQ(wildmatch(c.text, c.pattern, nullptr), c.matches);
    const char* end = c.text + std::strlen(c.text);
    EXPECT_EQ(wildmatch_range(c.text, end, c.pattern), c.matches);
    if (!c.matches) continue;
    for (std::size_t k = 0; k < c.captures.size(); ++k) {
      EXPECT_EQ(pairs.v[2 * k], c.captures[k].first) << "run " << k;
      EXPECT_EQ(pairs.v[2 * k + 1], c.captures[k].second) << "run " << k;
    }
    // The slot after the last run must still hold the marker, so a match writes no pair beyond the
    // runs it has.
    EXPECT_EQ(pairs.v[2 * c.captures.size()], kUntouched);
  }
}

TEST(Wildmatch, RangeStopsAtItsEndNotAtTheNul) {
  const char* text = "/index.html?page=2";
  const char* query = std::strchr(text, '?');
  EXPECT_TRUE(wildmatch_range(text, query, "*.html"));
  EXPECT_FALSE(wildmatch(text, "*.html", nullptr));
  EXPECT_TRUE(wildmatch_range(text, text, "*"));
  EXPECT_FALSE(wildmatch_range(text, text, "?"));
  // Bytes past the end, and NULs inside the range, are ordinary text.
  const char with_nul[] = {'a', '\0', 'b', 'c'};
  // The range ends before the "c", and the "?" matches the NUL as it would any other byte.
  EXPECT_TRUE(wildmatch_range(with_nul, with_nul + 3, "a?b"));
  EXPECT_FALSE(wildmatch_range(with_nul, with_nul + 3, "a?"));
}

TEST(Wildmatch, OnlyFifteenRunsAreRecorded) {
  std::string pattern;
  std::string text;
  for (int i = 0; i < 16; ++i) {
    pattern += "*-";
    text += "x-";
  }
  // Two slots longer than the matcher is told about, so a pair written for the sixteenth run would
  // show up here instead of overrunning the array.
  int vector[kMatchVectorSize + 2];
  std::fill(vector, vector + kMatchVectorSize + 2, kUntouched);
  ASSERT_TRUE(wildmatch(text.c_str(), pattern.c_str(), vector));
  // Each "x-" is two characters long, so run 14, counted from 0, covers the "x" from 28 to 29.
  EXPECT_EQ(vector[28], 28);
  EXPECT_EQ(vector[29], 29);
  EXPECT_EQ(vector[kMatchVectorSize], kUntouched);
}

// The matcher exactly as it recurses over every start of every run, kept
// here as the reference that the captures are checked against.
bool reference_match(const std::string& t, std::size_t s, const std::string& pat, std::size_t p, int slots,
                     int* v) {
  // Reading past the end gives a NUL, as with a C string, so the two terminators can be compared
  // like ordinary characters.
  auto at = [&](const std::string& str, std::ptrdiff_t i) {
    return i < static_cast<std::ptrdiff_t>(str.size()) ? str[i] : '\0';
  };
  while (at(pat, p) != '*' && at(t, s) != '\0' && (at(pat, p) == at(t, s) || at(pat, p) == '?')) {
    ++s;
    ++p;
  }
  if (at(pat, p) != '*') return at(t, s) == '\0' && at(pat, p) == '\0';
  std::ptrdiff_t first = p;
  std::ptrdiff_t es = t.size();
  std::ptrdiff_t ep = pat.size();
  auto start = static_cast<std::ptrdiff_t>(s);
  // Matches the fixed tail backwards, starting at the terminators. Afterwards es + 1 is the end of
  // the text left for the stars; es may drop to start - 1 when nothing is left.
  while (es >= start && at(pat, ep) != '*' && (at(pat, ep) == at(t, es) || at(pat, ep) == '?')) {
    --es;
    --ep;
  }
  // Called only just before returning true, so attempts that fail leave nothing in the vector. The
  // slots count is what remains of it and may fall below 1, which turns recording off.
  auto record = [&](std::ptrdiff_t a, std::ptrdiff_t b) {
    if (slots > 0) {
      v[0] = static_cast<int>(a);
      v[1] = static_cast<int>(b);
    }
  };
  // The tail reached the first star, so it is the only one and takes all the text between head and
  // tail.
  if (ep == first) {
    record(start, es + 1);
    return true;
  }
  if (at(pat, ep) != '*') return false;
  // Moves to the last star of the first run, so that neighbouring stars share one pair.
  std::ptrdiff_t q = first;
  while (q < ep && at(pat, q + 1) == '*') ++q;
  if (q == ep) {
    record(start, es + 1);
    return true;
  }
  // Something other than a star still stands between the first run and the last star, and it needs
  // at least one character.
  if (es < start) return false;
  // Tries the shortest run first, which makes the captures the leftmost ones. Stopping before the
  // NUL loses nothing, since the rest of the pattern needs text.
  for (std::size_t r = s; at(t, r) != '\0'; ++r) {
    if (reference_match(t, r, pat, q + 1, slots - 2, v + 2)) {
      record(start, r);
      return true;
    }
  }
  return false;
}

TEST(Wildmatch, AgreesWithTheFullSearchOnEveryShortCase) {
  // A fixed seed, so a failure can be repeated.
  std::mt19937 random(20240611);
  const char kPatternChars[] = "ab*?";
  // The "c" is not among the pattern characters, so only a star or "?" can match it.
  const char kTextChars[] = "abc";
  for (int round = 0; round < 20000; ++round) {
    std::string pattern;
    std::string text;
    for (int i = random() % 8; i > 0; --i) pattern += kPatternChars[random() % 4];
    for (int i = random() % 9; i > 0; --i) text += kTextChars[random() % 3];
    Pairs expected;
    Pairs got;
    bool want = reference_match(text, 0, pattern, 0, kMatchVectorSize, expected.v);
    ASSERT_EQ(wildmatch(text.c_str(), pattern.c_str(), got.v), want) << pattern << " / " << text;
    ASSERT_EQ(wildmatch_range(text.data(), text.data() + text.size(), pattern.c_str()), want);
    if (!want) continue;
    // Compares the whole vector, including the slots that both matchers must leave alone.
    for (int i = 0; i < kMatchVectorSize; ++i) ASSERT_EQ(got.v[i], expected.v[i]) << pattern << " / " << text;
  }
}

TEST(Wildmatch, ManyStarsAgainstALongNameThatJustFails) {
  // A search over every start of every run would not finish on this.
  std::string name(20000, '/');
  name += ".html";
  EXPECT_FALSE(wildmatch(name.c_str(), "*/*/*/*/x*.html", nullptr));
  name[10000] = 'x';
  Pairs pairs;
  EXPECT_TRUE(wildmatch(name.c_str(), "*/*/*/*/x*.html", pairs.v));
  EXPECT_EQ(pairs.v[0], 0);
  EXPECT_EQ(pairs.v[6], 3);
  // The first three runs are empty and use the slashes at 0, 1 and 2. The fourth starts at 3 and
  // must stop at 9999, the slash right before the "x" at 10000.
  EXPECT_EQ(pairs.v[7], 9999);
}

}  // namespace
