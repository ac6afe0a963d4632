#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "config/config_reader.h"
#include "config/format_handlers.h"
#include "config/run_values.h"
#include "process/alias_list.h"
#include "process/item_trees.h"
#include "test_support.h"
#include "tree_listing.h"

namespace {

constexpr const char* kAllLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Each test is a fresh run that shows every warning, unwrapped; the banner
// and help line belong to the message functions and are taken as shown.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s = &fresh_settings();
    set_owned_string(&g_diag.warning_classes, kAllLetters);
    set_owned_string(&g_diag.debug_classes, "");
    g_diag.banner_shown = true;
    g_diag.help_shown = true;
    g_diag.line_length = 0;
    dir = scratch_dir();
  }

  std::string file(const std::string& name, const std::string& content) { return write_file(dir + "/" + name, content); }

  // Every command of `content` as "count|keyword|arg1|arg2", "-" for a missing piece.
  std::vector<std::string> commands_of(const std::string& content) {
    std::FILE* stream = std::fopen(file("lines.cfg", content).c_str(), "rb");
    std::vector<std::string> out;
    char* keyword;
    char* arg1;
    char* arg2;
    int count;
    while ((count = config_line_read(stream, &keyword, &arg1, &arg2)) >= 0)
      out.push_back(std::to_string(count) + "|" + piece(keyword) + "|" + piece(arg1) + "|" + piece(arg2));
    std::fclose(stream);
    return out;
  }

  static std::string piece(const char* text) { return text != nullptr ? text : "-"; }

  CapturedErrors errors;
  Settings* s = nullptr;
  std::string dir;
};

std::string unknown(const std::string& command) {
  return "quorix: Warning C: Unknown configuration command: ignoring it:\n  " + command + "\n";
}

std::string long_line(const std::string& first_70) {
  return "quorix: Warning C: Ignoring long configuration line starting\n  " + first_70 + "\n";
}

// ---- config_line_split ----

struct SplitCase {
  const char* line;
  int count;
  const char* keyword;
  const char* arg1;
  const char* arg2;
};

const SplitCase kSplitCases[] = {
    {"", -1, nullptr, nullptr, nullptr},
    {" \t  ", -1, nullptr, nullptr, nullptr},
    {"# a comment", -1, nullptr, nullptr, nullptr},
    {"   # an indented comment", -1, nullptr, nullptr, nullptr},
    {"LOGFILE", 0, "LOGFILE", nullptr, nullptr},
    {"LOGFILE \t ", 0, "LOGFILE", nullptr, nullptr},
    {"LOGFILE # no argument", 0, "LOGFILE", nullptr, nullptr},
    {"LOGFILE#no argument", 0, "LOGFILE", nullptr, nullptr},
    {"logfile access.log", 1, "logfile", "access.log", nullptr},
    {"\t LOGFILE\taccess.log  ", 1, "LOGFILE", "access.log", nullptr},
    {"LOGFILE access.log # the log", 1, "LOGFILE", "access.log", nullptr},
    {"LOGFILE access.log#the log", 1, "LOGFILE", "access.log", nullptr},
    {"HOSTNAME 'My Org # 1'", 1, "HOSTNAME", "My Org # 1", nullptr},
    {"HOSTNAME \"My\tOrg\"  # comment", 1, "HOSTNAME", "My\tOrg", nullptr},
    {"HOSTNAME (say \"hi\")", 1, "HOSTNAME", "say \"hi\"", nullptr},
    {"HOSTNAME (a (b) c)", 2, "HOSTNAME", "a (b", "c)"},
    {"HOSTNAME \"never closed # x", 1, "HOSTNAME", "never closed # x", nullptr},
    {"HOSTNAME \"\"", 1, "HOSTNAME", "", nullptr},
    {"HOSTNAME ()", 1, "HOSTNAME", "", nullptr},
    {"FILEALIAS /a /b", 2, "FILEALIAS", "/a", "/b"},
    {"FILEALIAS /a /b  # c", 2, "FILEALIAS", "/a", "/b"},
    {"FILEALIAS /a /b#c", 2, "FILEALIAS", "/a", "/b"},
    {"FILEALIAS /a '/b c'", 2, "FILEALIAS", "/a", "/b c"},
    {"FILEALIAS (a) (b)#", 2, "FILEALIAS", "a", "b"},
    {"FILEALIAS \"a\"b", 2, "FILEALIAS", "a", "b"},
    {"FILEALIAS /a /b c", 3, "FILEALIAS", "/a", "/b"},
    {"FILEALIAS '/a' \"/b\"   x y", 3, "FILEALIAS", "/a", "/b"},
    {"FILEALIAS /a \"/b", 2, "FILEALIAS", "/a", "/b"},
};

TEST(ConfigLineSplit, TableOfLines) {
  for (const SplitCase& c : kSplitCases) {
    std::string line = c.line;
    char* keyword = reinterpret_cast<char*>(1);
    char* arg1 = reinterpret_cast<char*>(1);
    char* arg2 = reinterpret_cast<char*>(1);
    EXPECT_EQ(config_line_split(line.data(), &keyword, &arg1, &arg2), c.count) << c.line;
    auto same = [&](const char* got, const char* want) {
      if (want == nullptr)
        EXPECT_EQ(got, nullptr) << c.line;
      else if (got == nullptr)
        ADD_FAILURE() << c.line << ": missing \"" << want << "\"";
      else
        EXPECT_STREQ(got, want) << c.line;
    };
    same(keyword, c.keyword);
    same(arg1, c.arg1);
    same(arg2, c.arg2);
  }
}

// ---- config_line_read ----

TEST_F(ConfigTest, LineEndsBlankLinesAndMissingFinalNewline) {
  EXPECT_EQ(commands_of("\n\nA 1\r\n\r\nB 2\rC 3\r\r# comment\n  \nD 4"),
            (std::vector<std::string>{"1|A|1|-", "1|B|2|-", "1|C|3|-", "1|D|4|-"}));
  EXPECT_EQ(errors.text(), "");
}

TEST_F(ConfigTest, ContinuationJoinsWithoutASpace) {
  EXPECT_EQ(commands_of("REPORTORDER x1Q\\\nmW\nA b\\\r\n\r\nc d\nE\\\\\nF\n"),
            (std::vector<std::string>{"1|REPORTORDER|x1QmW|-", "2|A|bc|d", "0|E\\F|-|-"}));
}

TEST_F(ConfigTest, EndOfFileInsideAContinuationDropsTheCommand) {
  EXPECT_EQ(commands_of("A 1\nB 2\\\n"), (std::vector<std::string>{"1|A|1|-"}));
  EXPECT_EQ(commands_of("A 1\\"), (std::vector<std::string>{}));
}

TEST_F(ConfigTest, BinaryBytesNeitherCrashNorSpill) {
  std::string content = std::string("A \x01\x02\xff\x7f\n") + "B b" + '\0' + "c d\n" + "C 3\n";
  EXPECT_EQ(commands_of(content), (std::vector<std::string>{"1|A|\x01\x02\xff\x7f|-", "1|B|b|-", "1|C|3|-"}));
}

TEST_F(ConfigTest, CommandLinesUpTo254Characters) {
  std::string longest = "HOSTNAME " + std::string(254 - 9, 'x');
  std::string too_long = "HOSTNAME " + std::string(255 - 9, 'y');
  EXPECT_EQ(commands_of(longest + "\n" + too_long + "\nA 1\n"),
            (std::vector<std::string>{"1|HOSTNAME|" + std::string(245, 'x') + "|-", "1|A|1|-"}));
  EXPECT_EQ(errors.text(), long_line(too_long.substr(0, 70)));
}

TEST_F(ConfigTest, LengthLimitAppliesToTheJoinedLine) {
  std::string first = "HOSTNAME " + std::string(150, 'a');
  EXPECT_EQ(commands_of(first + "\\\n" + std::string(100, 'b') + "\nA 1\n"), (std::vector<std::string>{"1|A|1|-"}));
  EXPECT_EQ(errors.text(), long_line(first.substr(0, 70)));
}

TEST_F(ConfigTest, LineLongerThanTheBufferIsReadInPieces) {
  std::string huge;
  for (int i = 0; i < 100000; ++i) huge += static_cast<char>('0' + i % 10);
  EXPECT_EQ(commands_of(huge + "\nA 1\n"), (std::vector<std::string>{"1|A|1|-"}));
  // Pieces of 32767 bytes; the byte at each cut is dropped.
  std::string expected;
  for (std::size_t start = 0; start < huge.size(); start += 32768) expected += long_line(huge.substr(start, 70));
  EXPECT_EQ(errors.text(), expected);
}

// ---- config_dispatch ----

TEST_F(ConfigTest, UnknownCommandsShowWhatWasWritten) {
  struct Case {
    const char* line;
    const char* shown;
  };
  const Case cases[] = {
      {"FOO", "FOO"},
      {"foo bar", "FOO bar"},
      {"Foo bar baz", "FOO bar baz"},
      {"FOO a b c d", "FOO a b"},
      {"FOO 'a b' c\"d", "FOO \"a b\" c\"d"},
      {"FOO (c\"d e) '\"a) b'", "FOO (c\"d e) '\"a) b'"},
      {"LOGFILEX x", "LOGFILEX x"},
  };
  std::string expected;
  for (const Case& c : cases) {
    std::string line = c.line;
    char* keyword;
    char* arg1;
    char* arg2;
    int count = config_line_split(line.data(), &keyword, &arg1, &arg2);
    EXPECT_FALSE(config_dispatch(*s, keyword, arg1, arg2, count)) << c.line;
    expected += unknown(c.shown);
  }
  EXPECT_EQ(errors.text(), expected);
}

TEST_F(ConfigTest, KeywordsMatchWhateverTheirCase) {
  char keyword[] = "logFormat";
  char arg[] = "DEFAULT";
  EXPECT_TRUE(config_dispatch(*s, keyword, arg, nullptr, 1));
  EXPECT_STREQ(keyword, "LOGFORMAT");
  EXPECT_EQ(errors.text(), "");
}

TEST_F(ConfigTest, HandlersGetTheArgumentCount) {
  char keyword[] = "LOGFORMAT";
  EXPECT_TRUE(config_dispatch(*s, keyword, nullptr, nullptr, 0));
  EXPECT_EQ(errors.text(),
            "quorix: Warning C: Not enough arguments for configuration command: ignoring it:\n"
            "  LOGFORMAT\n");
}

TEST_F(ConfigTest, SubdomainDescriptionBecomesAnOutputAliasUnlessItHasWildcards) {
  struct Case {
    const char* domain;
    const char* description;
    bool refused;
  };
  const Case cases[] = {
      {"*.example.com", "Example", true},
      {"example.com", "Some $1 thing", true},
      {"example.com", "Example", false},
  };
  std::string expected;
  for (const Case& c : cases) {
    char keyword[] = "subdomain";
    std::string domain = c.domain;
    std::string description = c.description;
    EXPECT_TRUE(config_dispatch(*s, keyword, domain.data(), description.data(), 2));
    if (c.refused) expected += "quorix: Warning C: Can't have $ or * in argument to SUBDOMAIN\n";
  }
  EXPECT_EQ(errors.text(), expected);

  // Only the last command made an alias; every one added its sub-domain pattern.
  const AliasEntry* alias = s->report_alias[generic_index(kDomainReport)];
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->next, nullptr);
  char name[kAliasLengthLimit + 2] = "example.com";
  EXPECT_TRUE(alias_apply(name, alias));
  EXPECT_STREQ(name, "example.com (Example)");
  // The default pattern, then the levels of each domain from the right.
  EXPECT_EQ(tree_paths(s->rep.trees[generic_index(kDomainReport)]->table),
            (std::vector<std::string>{"com", "com|example", "com|example|{*}", "{*}"}));
}

// A pattern that does not compile is the user's mistake, however the
// dispatcher hands it on: a warning, and the run goes on.
TEST_F(ConfigTest, SubdomainWithABrokenExpressionIsABadArgument) {
  char keyword[] = "SUBDOMAIN";
  char domain[] = "REGEXP:(";
  char description[] = "Broken";
  EXPECT_TRUE(config_dispatch(*s, keyword, domain, description, 2));
  EXPECT_EQ(errors.text(),
            "quorix: Warning C: Bad argument in configuration command: ignoring it:\n"
            "  DOMOUTPUTALIAS REGEXP:( \"REGEXP:( (Broken)\"\n"
            "quorix: ...cont..:   (missing closing parenthesis in regular expression)\n");
  EXPECT_EQ(s->report_alias[generic_index(kDomainReport)], nullptr);
}

// ---- config_file_read ----

TEST_F(ConfigTest, NestedFilesAreReadWhereTheyAreNamed) {
  std::string inner = file("inner name.cfg", "STEP 2\n");
  std::string outer = file("outer.cfg", "STEP 1\nconfigfile \"" + inner + "\"\nSTEP 3\n");
  EXPECT_EQ(config_file_read(outer.c_str(), *s), 0);
  EXPECT_EQ(errors.text(), unknown("STEP 1") + unknown("STEP 2") + unknown("STEP 3"));
  ASSERT_NE(s->config_files_read, nullptr);
  EXPECT_EQ(std::string(s->config_files_read->text), outer);
  ASSERT_NE(s->config_files_read->next, nullptr);
  EXPECT_EQ(std::string(s->config_files_read->next->text), inner);
  EXPECT_EQ(s->config_files_read->next->next, nullptr);
}

TEST_F(ConfigTest, FileThatDoesNotOpenIsSkipped) {
  std::string outer = file("outer.cfg", "CONFIGFILE " + dir + "/missing.cfg\nSTEP 2\n");
  EXPECT_EQ(config_file_read(outer.c_str(), *s), 0);
  EXPECT_EQ(errors.text(), "quorix: Warning F: Failed to open configuration file " + dir +
                               "/missing.cfg: ignoring it\n" + unknown("STEP 2"));
  EXPECT_EQ(s->config_files_read->next, nullptr);
}

TEST_F(ConfigTest, PlainNamesAreLookedForBesideTheProgram) {
  g_diag.program_name = "/opt/tools/quorix";
  EXPECT_EQ(config_file_read("none.cfg", *s), -1);
  g_diag.program_name = "quorix";
  EXPECT_EQ(config_file_read("none.cfg", *s), -1);
  EXPECT_EQ(errors.text(),
            "/opt/tools/quorix: Warning F: Failed to open configuration file /opt/tools/none.cfg: ignoring it\n"
            "quorix: Warning F: Failed to open configuration file none.cfg: ignoring it\n");
}

TEST_F(ConfigTest, OpeningAndClosingAreTraced) {
  set_owned_string(&g_diag.debug_classes, "F");
  std::string name = file("traced.cfg", "");
  EXPECT_EQ(config_file_read(name.c_str(), *s), 0);
  EXPECT_EQ(errors.text(), "F: Opening " + name + " as configuration file\nF: Closing configuration file " + name + "\n");
}

TEST_F(ConfigTest, StandardInputIsReadOnce) {
  set_owned_string(&g_diag.debug_classes, "F");
  ASSERT_NE(std::freopen(file("stdin.cfg", "FROMSTDIN 1\n").c_str(), "rb", stdin), nullptr);
  EXPECT_EQ(config_file_read("-", *s), 0);
  EXPECT_EQ(config_file_read("StdIn", *s), -1);
  EXPECT_EQ(errors.text(), "F: Opening stdin as configuration file\n" + unknown("FROMSTDIN 1") +
                               "F: Closing configuration file stdin\n"
                               "quorix: Warning F: stdin already used; cannot use it as configuration file\n");
  EXPECT_STREQ(s->config_files_read->text, "-");
  EXPECT_EQ(s->config_files_read->next, nullptr);
}

TEST_F(ConfigTest, FormatWithoutALogfileIsReportedAtTheEndOfItsFile) {
  std::string inner = file("formats.cfg", "LOGFORMAT (%S %r)\n");
  std::string outer = file("outer.cfg", "CONFIGFILE " + inner + "\n");
  EXPECT_EQ(config_file_read(outer.c_str(), *s), 0);
  EXPECT_EQ(errors.text(), "quorix: Warning D: LOGFORMAT in configuration file " + inner +
                               " with no subsequent LOGFILE\n");
  EXPECT_FALSE(current_format_unused());
}

using ConfigDeathTest = ConfigTest;

TEST_F(ConfigDeathTest, AtMostFiftyConfigurationFilesPerRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string plain = file("plain.cfg", "\n");
  for (int i = 0; i < 50; ++i) ASSERT_EQ(config_file_read(plain.c_str(), *s), 0);
  EXPECT_EXIT(config_file_read(plain.c_str(), *s), testing::ExitedWithCode(1),
              "Fatal error: Attempted to read more than 50 configuration files");
}

TEST_F(ConfigDeathTest, FileIncludingItselfEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string self = dir + "/self.cfg";
  file("self.cfg", "CONFIGFILE " + self + "\n");
  EXPECT_EXIT(
      {
        g_diag.stream = nullptr;  // the fatal error goes to standard error
        config_file_read(self.c_str(), *s);
      },
      testing::ExitedWithCode(1), "Attempted to read more than 50 configuration files");
}

}  // namespace
