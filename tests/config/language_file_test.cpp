/*
 * Tests the reading of a language file and the choice of its name. The reading tests build a text
 * in memory, write it to a scratch file and parse it into fresh settings, then compare single
 * entries and measured widths; wrong shapes run as death tests because the reader exits on them.
 * The naming test works on small files that it creates and removes in the lang directory beside
 * the program, since the choice depends on which of them exist.
 */
#include "config/language_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

const std::string kShippedLanguage = std::string(VANTREL_TEST_DATA) + "/../lang/uk.lng";
// One value for strings[0], seven day names, twelve month names, then strings[1] to strings[406]:
// 426 in all, so the last generated value is v425.
constexpr int kValueLines = 1 + 7 + 12 + 406;

// A language file of `values` value lines, each "v<n>", with a comment line
// after every tenth and `extra` appended.
std::string language_text(int values, const std::string& extra = "") {
  std::string text = "## a language file made for a test\n";
  for (int i = 0; i < values; ++i) {
    text += "v" + std::to_string(i) + "\n";
    // The first of these comes after v9, among the month names, so a reader that counted comments
    // would no longer find v19 in month_names[11].
    if (i % 10 == 9) text += "## comment " + std::to_string(i) + "\n";
  }
  return text + extra;
}

void read_text(const std::string& text, Settings& s) {
  std::string path = write_file(scratch_dir() + "/test.lng", text);
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  read_language_file(stream, "test.lng", s);
  std::fclose(stream);
}

TEST(LanguageFile, ValuesAreCountedWithoutComments) {
  Settings& s = fresh_settings();
  read_text(language_text(kValueLines), s);
  EXPECT_STREQ(s.lang.strings[0], "v0");
  EXPECT_STREQ(s.lang.day_names[0], "v1");
  EXPECT_STREQ(s.lang.month_names[11], "v19");
  EXPECT_STREQ(s.lang.strings[1], "v20");
  EXPECT_STREQ(s.lang.strings[406], "v425");
}

TEST(LanguageFile, WrongShapesAreFatal) {
  // The third text has the right number of values, 20 + 406, so that its only fault is a comment
  // line of 3 + 252 = 255 characters.
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {language_text(kValueLines - 1), "language file test.lng too short: exiting"},
      {language_text(kValueLines + 1), "language file test.lng too long: exiting"},
      {language_text(20, "## " + std::string(252, 'x') + "\n") + language_text(kValueLines - 20),
       "language file test.lng contains excessively long lines: exiting"},
  };
  for (const Case& c : cases) {
    // The statement runs in a child process, so the exit does not end the test run and the
    // settings here stay untouched.
    EXPECT_EXIT(
        {
          Settings& s = fresh_settings();
          g_diag.line_length = 0;
          read_text(c.text, s);
        },
        testing::ExitedWithCode(1), c.message);
  }
}

TEST(LanguageFile, LinesOfTheLimitAreAccepted) {
  Settings& s = fresh_settings();
  // The comment line has 3 + 251 = 254 characters without its newline; one more would be fatal.
  read_text("## " + std::string(251, 'x') + "\n" + language_text(kValueLines), s);
  EXPECT_STREQ(s.lang.strings[406], "v425");
}

TEST(LanguageFile, WidthsCountAnEntityAsOneCharacterInHtml) {
  std::string text = "ISO-8859-1\nSun\nMon\nTue\nWed\nThu\nFri\nSaturday\n";
  text += "Jan\nFeb\nM&auml;rz\nApr\nMay\nJun\nJul\nAug\nSep\nOct\nNov\nDec\n";
  // Entries 341 and 342 are the only ones here longer than one character. The first is 15 bytes,
  // or 10 characters once &nbsp; counts as one.
  for (int i = 1; i <= 406; ++i) text += (i == 341 ? "first&nbsp;seen" : i == 342 ? "last" : "s") + std::string("\n");
  // M&auml;rz is 9 bytes but 4 characters when the entity counts as one. ASCII output counts it
  // byte for byte, so there the width equals the length.
  struct Case {
    uint8_t output;
    uint32_t month_width, column_word_width;
  } cases[] = {{kOutputHtml, 4, 10}, {kOutputAscii, 9, 15}};
  for (const Case& c : cases) {
    Settings& s = fresh_settings();
    s.rep.output = c.output;
    read_text(text, s);
    EXPECT_EQ(s.lang.month_length, 9u);
    EXPECT_EQ(s.lang.month_width, c.month_width);
    EXPECT_EQ(s.lang.day_length, 8u);
    EXPECT_EQ(s.lang.day_width, 8u);
    EXPECT_EQ(s.lang.column_word_length, 15u);
    EXPECT_EQ(s.lang.column_word_width, c.column_word_width);
  }
}

TEST(LanguageFile, TheShippedEnglishFileHasItsShape) {
  std::string text = read_file(kShippedLanguage);
  ASSERT_FALSE(text.empty());
  int values = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    EXPECT_LE(line.size(), 254u);
    EXPECT_FALSE(line.empty());
    if (line.compare(0, 2, "##") != 0) ++values;
    start = end + 1;
  }
  EXPECT_EQ(values, kValueLines);

  Settings& s = fresh_settings();
  std::FILE* stream = std::fopen(kShippedLanguage.c_str(), "rb");
  read_language_file(stream, "uk.lng", s);
  std::fclose(stream);
  EXPECT_STREQ(s.lang.strings[0], "ISO-8859-1");
  EXPECT_STREQ(s.lang.strings[229], "[root directory]");
  EXPECT_STREQ(s.lang.strings[231], "[no extension]");
  EXPECT_STREQ(s.lang.strings[233], "Unknown Windows");
  EXPECT_STREQ(s.lang.strings[237], "Other OS");
  EXPECT_EQ(s.lang.strings[338][0], ',');
  EXPECT_EQ(s.lang.strings[339][0], '.');
  for (int i = 226; i <= 237; ++i) EXPECT_GT(std::strlen(s.lang.strings[i]), 1u) << i;
}

// Files of a made-up language beside the test program, created and removed
// by the test itself.
class LanguageFileName : public ::testing::Test {
 protected:
  void SetUp() override {
    lang_dir = std::string(platform::executable_dir()) + "lang/";
    ASSERT_TRUE(access(lang_dir.c_str(), F_OK) == 0 || mkdir(lang_dir.c_str(), 0755) == 0);
  }
  void TearDown() override {
    for (const std::string& name : made) unlink(name.c_str());
  }
  void make(const char* name) { made.push_back(write_file(lang_dir + name, "x\n")); }

  std::string lang_dir;
  std::vector<std::string> made;
};

// Lets a null name be compared as text; building a std::string from a null pointer would be
// undefined.
const char* or_none(const char* name) { return name != nullptr ? name : "(none)"; }

TEST_F(LanguageFileName, TheOutputStylesOwnFilesComeFirst) {
  // HTML tries the names with an h first and ASCII those with an a, then the bare stem; LaTeX and
  // plain output ignore lettered files. The language file falls back to zq.lng even if that is
  // absent, while a missing domains or descriptions file gives null, as does descriptions being
  // off.
  struct Case {
    uint8_t output;
    OnOff descriptions;
    std::vector<const char*> present;
    const char* langfile;
    const char* domainsfile;
    const char* descfile;
  } cases[] = {
      {kOutputHtml,
       1,
       {"zqh.lng", "zq.lng", "zqhdom.tab", "zqdom.tab", "zqdesc.txt"},
       "zqh.lng",
       "zqhdom.tab",
       "zqdesc.txt"},
      {kOutputHtml, 1, {"zq.lng", "zqdom.tab"}, "zq.lng", "zqdom.tab", nullptr},
      {kOutputAscii, 0, {"zqa.lng", "zqh.lng", "zqadom.tab", "zqdesc.txt"}, "zqa.lng", "zqadom.tab", nullptr},
      {kOutputLatex, 1, {"zqh.lng", "zqhdom.tab", "zqhdesc.txt"}, "zq.lng", nullptr, nullptr},
      {kOutputPlain, 1, {"zqa.lng", "zqdom.tab"}, "zq.lng", "zqdom.tab", nullptr},
      {kOutputHtml, 1, {}, "zq.lng", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    for (const char* name : c.present) make(name);
    Settings& s = fresh_settings();
    s.rep.output = c.output;
    s.rep.descriptions = c.descriptions;
    language_file_name("zq", s);
    std::string where = lang_dir;
    EXPECT_EQ(std::string(or_none(s.rep.langfile)), where + c.langfile);
    EXPECT_STREQ(or_none(s.rep.domainsfile), c.domainsfile ? (where + c.domainsfile).c_str() : "(none)");
    EXPECT_STREQ(or_none(s.rep.descfile), c.descfile ? (where + c.descfile).c_str() : "(none)");
    // Called by hand so that one case's files cannot satisfy the next; clearing the list leaves
    // nothing for the final TearDown to unlink.
    TearDown();
    made.clear();
  }
}

}  // namespace
