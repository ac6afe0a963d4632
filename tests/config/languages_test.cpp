/*
 * Checks the language table from both directions: each name in a row must lead back to that row's
 * index whatever its case, and names listed as untranslated must be recognised yet have no code,
 * which shows as -1. Stems are then looked up through the codes.
 */
#include "config/languages.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {
std::string lower_case(const char* text) {
  std::string out(text);
  // tolower is undefined for a negative char, hence the inner cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

TEST(Languages, EveryNameFindsItsOwnRowInAnyCase) {
  for (int i = 0; i < kLanguageCount; ++i) {
    const LanguageRow& row = kLanguages[i];
    EXPECT_EQ(row.code, i) << row.stem;
    for (const char* name : row.names) {
      // A row with fewer names than the array holds has null entries.
      if (name == nullptr) continue;
      EXPECT_EQ(language_code_of(name), i) << name;
      EXPECT_EQ(language_code_of(lower_case(name).c_str()), i) << name;
      EXPECT_FALSE(language_is_untranslated(name)) << name;
    }
  }
}

TEST(Languages, UntranslatedNamesHaveNoCode) {
  for (const char* name : kUntranslatedLanguages) {
    EXPECT_TRUE(language_is_untranslated(lower_case(name).c_str())) << name;
    EXPECT_EQ(language_code_of(name), -1) << name;
  }
  EXPECT_FALSE(language_is_untranslated("KLINGON"));
  EXPECT_EQ(language_code_of("KLINGON"), -1);
  EXPECT_EQ(language_code_of(""), -1);
  // The whole name has to match; a known name with a letter added is unknown.
  EXPECT_EQ(language_code_of("ENGLISHX"), -1);
}

TEST(Languages, StemsNameTheFiles) {
  EXPECT_EQ(language_code_of("english"), kEnglish);
  EXPECT_STREQ(language_stem(kEnglish), "uk");
  EXPECT_STREQ(language_stem(language_code_of("us-english")), "us");
  EXPECT_STREQ(language_stem(language_code_of("nynorsk")), "no2");
  EXPECT_STREQ(language_stem(language_code_of("Serbocroat")), "yu");
  EXPECT_STREQ(language_stem(200), "uk");
}
