/*
 * Tests that word comparison ignores letter case.
 */
#include <gtest/gtest.h>

#include "config/arg_messages.h"

TEST(SameWord, IgnoresCaseOfLettersOnly) {
  EXPECT_TRUE(same_word("stdin", "STDIN"));
  // A mere prefix must not match.
  EXPECT_FALSE(same_word("std", "stdin"));
}
