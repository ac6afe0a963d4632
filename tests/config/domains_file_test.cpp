/*
 * Checks how read_domains_file turns lines of code, level and name into two results: a level in
 * the chains of g_run.dom_levels, and an output alias for the Domain Report in the settings. The
 * helpers level_of and shown_as look up one result each. Bad lines must give their exact warning
 * and leave no level behind, and the language directory's own table must read without a warning.
 */
#include "config/domains_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "config/list_handlers.h"
#include "process/alias_list.h"
#include "process/regex.h"
#include "records/run_values.h"
#include "test_support.h"

namespace {

// The room the tests' matches work in, as a reader's decisions hold one.
RegexMatch match;

const std::string kShippedDomains = std::string(VANTREL_TEST_DATA) + "/../lang/ukdom.tab";

// A line break inside a warning is followed by two blanks, so each one in the text is widened here
// to match.
std::string warn(const std::string& text) {
  std::string out = "quorix: Warning C: ";
  for (char c : text) out += (c == '\n') ? std::string("\n  ") : std::string(1, c);
  return out + "\n";
}

class DomainsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    s = &fresh_settings();
    set_owned_string(&g_diag.warning_classes, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  }

  std::string read(const std::string& path) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    CapturedErrors errors;
    plain_messages();
    read_domains_file(stream, *s);
    std::fclose(stream);
    return errors.text();
  }

  std::string read_text(const std::string& text) { return read(write_file(scratch_dir() + "/dom.tab", text)); }

  // Several codes can share a chain, so the strings themselves are compared. Null means that no
  // line gave this code a level.
  const char* level_of(const char* code) {
    for (const PairEntry* e = g_run.dom_levels[dom_level_chain(code)]; e != nullptr; e = e->next) {
      if (std::strcmp(e->first, code) == 0) return e->second;
    }
    return nullptr;
  }

  // alias_apply rewrites the name in place, and "uk" grows to ".uk (United Kingdom)", so the code
  // is first copied into a buffer with room for the result.
  std::string shown_as(const char* code) {
    char name[kAliasLengthLimit + 2];
    std::strcpy(name, code);
    alias_apply(name, s->report_alias[generic_index(kDomainReport)], match);
    return name;
  }

  Settings* s = nullptr;
};

TEST_F(DomainsFile, BadLinesAreSkippedWithTheirWarnings) {
  // Five characters and 245 more make 250, one too many: the next test has a line of 249 accepted.
  // The warning quotes the first 70.
  std::string long_line = "xx 2 " + std::string(245, 'y');
  // A lone code is incomplete, but blanks after it make the line corrupt. Levels 0 and 10 are both
  // refused, as is a level that ends the line with nothing after it.
  struct Case {
    std::string line;
    std::string warning;
  } cases[] = {
      {long_line, warn("Ignoring long line in domains file starting\n" + long_line.substr(0, 70))},
      {"uk", warn("Ignoring incomplete line in domains file\nuk")},
      // Blanks after the code: the level is what is missing.
      {"  uk  ", warn("Ignoring corrupt line in domains file\n  uk  ")},
      {"uk 10 United Kingdom", warn("Ignoring corrupt line in domains file\nuk 10 United Kingdom")},
      {"uk 0 United Kingdom", warn("Ignoring corrupt line in domains file\nuk 0 United Kingdom")},
      {"uk x United Kingdom", warn("Ignoring corrupt line in domains file\nuk x United Kingdom")},
      {"uk 3", warn("Ignoring corrupt line in domains file\nuk 3")},
      {"#uk 3 United Kingdom", ""},
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(read_text(c.line + "\n"), c.warning) << c.line;
    EXPECT_EQ(level_of("uk"), nullptr) << c.line;
  }
}

TEST_F(DomainsFile, ALineGivesALevelAndAnOutputAlias) {
  // Tabs separate fields as well as blanks do, and blanks around the code and the name are
  // dropped. The tab after "fr 2" is enough to make the line whole, with an empty name shown as
  // "()".
  std::string line_249 = "xx\t2\t" + std::string(244, 'y');
  EXPECT_EQ(read_text(" uk \t3  United Kingdom  \nfr 2\t\nzz 2 " + std::string(1, 'z') + "\n" + line_249 + "\n"), "");
  EXPECT_STREQ(level_of("uk"), "3");
  EXPECT_EQ(shown_as("uk"), ".uk (United Kingdom)");
  EXPECT_STREQ(level_of("fr"), "2");
  EXPECT_EQ(shown_as("fr"), ".fr ()");
  EXPECT_STREQ(level_of("xx"), "2");
}

TEST_F(DomainsFile, TheShippedEnglishFileReadsCleanly) {
  // With every warning class on, an empty result means that no line of the table was refused.
  EXPECT_EQ(read(kShippedDomains), "");
  struct Case {
    const char* code;
    const char* level;
    const char* shown;
  } cases[] = {
      {"com", "2", ".com (Commercial)"},
      {"uk", "3", ".uk (United Kingdom)"},
      {"au", "3", ".au (Australia)"},
      {"de", "2", ".de (Germany)"},
      {"arpa", "2", ".arpa (Network infrastructure)"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(level_of(c.code), c.level) << c.code;
    EXPECT_EQ(shown_as(c.code), c.shown);
  }
}

}  // namespace
