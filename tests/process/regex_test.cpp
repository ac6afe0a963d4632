/*
 * Exercises pattern prefixes, compiling, searching and the capture offsets a search reports.
 * Patterns go through compile(), searches through search(), which lends them one shared match
 * room, and each compiled pattern is released with regex_free at the end of its test. A vector
 * holds start and end offsets in pairs, pair 0 being the whole match.
 */
#include "process/regex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The room the tests' matches work in, as a reader's decisions hold one.
RegexMatch match;

// A failed compile is recorded with the library's message but does not stop the test, so the
// caller still gets the null.
CompiledRegex* compile(const char* pattern, bool caseless) {
  char error[256];
  CompiledRegex* regex = regex_compile(pattern, caseless, error, sizeof error);
  EXPECT_NE(regex, nullptr) << error;
  return regex;
}

bool search(const CompiledRegex* regex, const std::string& subject, int* vector = nullptr) {
  return regex_search(regex, subject.data(), subject.size(), vector, match);
}

TEST(RegexPrefix, RecognisedInAnyCase) {
  EXPECT_EQ(regex_prefix_length("REGEXP:a"), 7u);
  EXPECT_EQ(regex_prefix_length("regexp:a"), 7u);
  EXPECT_EQ(regex_prefix_length("RegExpI:a"), 8u);
  EXPECT_TRUE(regex_prefix_is_caseless(regex_prefix_length("regexpi:")));
  EXPECT_FALSE(regex_prefix_is_caseless(regex_prefix_length("REGEXP:")));
  // Zero means no prefix; the colon is part of it, which is why the bare word fails.
  EXPECT_EQ(regex_prefix_length("REGEXP"), 0u);
  EXPECT_EQ(regex_prefix_length("REGEXPX:a"), 0u);
  EXPECT_EQ(regex_prefix_length("REGEX:a"), 0u);
  EXPECT_EQ(regex_prefix_length(""), 0u);
}

TEST(Regex, CaseSensitiveOrCaselessAndDotMatchesNewline) {
  CompiledRegex* sensitive = compile("\\.html?$", false);
  CompiledRegex* caseless = compile("\\.html?$", true);
  EXPECT_TRUE(search(sensitive, "/a/index.htm"));
  EXPECT_FALSE(search(sensitive, "/a/INDEX.HTML"));
  EXPECT_TRUE(search(caseless, "/a/INDEX.HTML"));
  EXPECT_FALSE(search(caseless, "/a/index.html5"));
  CompiledRegex* dot = compile("a.b", false);
  EXPECT_TRUE(search(dot, std::string("xa\nb")));
  // The search is unanchored and sees the whole subject, NULs included.
  EXPECT_TRUE(search(dot, std::string("zzz\0a\xff" "b", 7)));
  regex_free(sensitive);
  regex_free(caseless);
  regex_free(dot);
}

TEST(Regex, CompileErrorGivesTheLibraryText) {
  char error[256] = "unchanged";
  EXPECT_EQ(regex_compile("(", false, error, sizeof error), nullptr);
  EXPECT_STREQ(error, "missing closing parenthesis");
  EXPECT_EQ(regex_compile("[a", true, error, sizeof error), nullptr);
  EXPECT_STREQ(error, "missing terminating ] for character class");
}

TEST(Regex, CapturesFillTheVectorWithUnsetGroupsAsMinusOne) {
  CompiledRegex* regex = compile("^/(a)|(b)(c)?x", false);
  EXPECT_EQ(regex_capture_count(regex), 3);
  int vector[kMatchVectorSize];
  // Fills the vector with a value no result has, so an entry the search leaves unwritten shows up.
  std::memset(vector, 0x55, sizeof vector);
  ASSERT_TRUE(search(regex, "--bx", vector));
  // The second branch matches "bx" at 2 to 4; group 1 took no part, group 2 is the b at 2 to 3,
  // and the optional group 3 is absent.
  const int expected[] = {2, 4, -1, -1, 2, 3, -1, -1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(vector[i], expected[i]) << i;
  for (int i = 8; i < kMatchVectorSize; ++i) EXPECT_EQ(vector[i], -1) << i;
  regex_free(regex);
}

TEST(Regex, MoreGroupsThanTheVectorHoldsStillMatch) {
  std::string pattern;
  for (int i = 0; i < 20; ++i) pattern += "(.)";
  CompiledRegex* regex = compile(pattern.c_str(), false);
  EXPECT_EQ(regex_capture_count(regex), 20);
  int vector[kMatchVectorSize];
  ASSERT_TRUE(search(regex, "abcdefghijklmnopqrstuvwxyz", vector));
  // Entries 28 and 29 are pair 14: group 14 took the fourteenth letter, offsets 13 to 14.
  EXPECT_EQ(vector[28], 13);
  EXPECT_EQ(vector[29], 14);
  regex_free(regex);
}

TEST(Regex, LongNamePastTheMachineCodeStackStillMatches) {
  CompiledRegex* regex = compile("^(a|b)*c$", false);
  std::string name(20000, 'a');
  name += 'c';
  EXPECT_TRUE(search(regex, name));
  name.back() = 'd';
  EXPECT_FALSE(search(regex, name));
  regex_free(regex);
}

}  // namespace
