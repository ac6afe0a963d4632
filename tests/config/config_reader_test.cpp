/*
 * Tests the step from configuration text to action: config_dispatch finds the handler for one
 * command, and config_file_read runs a whole file through it, nested files included. Each test
 * starts from fresh settings and compares the complete captured warning text, so an extra message
 * fails as surely as a missing one. Many tests use made-up commands such as STEP 1, whose warnings
 * mark when a line was reached. The cases that end the run are checked with EXPECT_EXIT, which
 * runs them in a child process and leaves the test program alive.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "config/config_line.h"
#include "config/config_reader.h"
#include "config/format_handlers.h"
#include "process/alias_list.h"
#include "process/item_trees.h"
#include "process/regex.h"
#include "records/run_values.h"
#include "test_support.h"
#include "tree_listing.h"

namespace {

// The room the tests' matches work in, as a reader's decisions hold one.
RegexMatch match;

constexpr const char* kAllLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Each test is a fresh run that shows every warning, unwrapped; the banner
// and help line belong to the message functions and are taken as shown.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s = &fresh_settings();
    set_owned_string(&g_diag.warning_classes, kAllLetters);
    // Debug output shares the captured text with the warnings, so it is off unless a test turns a
    // class on.
    set_owned_string(&g_diag.debug_classes, "");
    plain_messages();
    dir = scratch_dir();
  }

  std::string file(const std::string& name, const std::string& content) { return write_file(dir + "/" + name, content); }

  CapturedErrors errors;
  Settings* s = nullptr;
  std::string dir;
};

// Expects the command as the dispatcher prints it, not as it was typed; see the cases below for
// the differences.
std::string unknown(const std::string& command) {
  return "quorix: Warning C: Unknown configuration command: ignoring it:\n  " + command + "\n";
}

// ---- config_dispatch ----

TEST_F(ConfigTest, UnknownCommandsShowWhatWasWritten) {
  struct Case {
    const char* line;
    const char* shown;
  };
  // The keyword is shown in capitals and at most two arguments follow it. An argument is quoted
  // only when it needs it, with marks that do not clash with its content: one holding a space and
  // a double quote gets parentheses, and one that also holds a closing parenthesis gets single
  // quotes.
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
    // False means that no such keyword exists.
    EXPECT_FALSE(config_dispatch(*s, keyword, arg1, arg2, count)) << c.line;
    expected += unknown(c.shown);
  }
  EXPECT_EQ(errors.text(), expected);
}

TEST_F(ConfigTest, KeywordsMatchWhateverTheirCase) {
  // These are arrays and not literals because the dispatcher writes the capitals back into the
  // keyword, as the check below shows.
  char keyword[] = "logFormat";
  char arg[] = "DEFAULT";
  EXPECT_TRUE(config_dispatch(*s, keyword, arg, nullptr, 1));
  EXPECT_STREQ(keyword, "LOGFORMAT");
  EXPECT_EQ(errors.text(), "");
}

TEST_F(ConfigTest, HandlersGetTheArgumentCount) {
  char keyword[] = "LOGFORMAT";
  // The result is true although the command is refused: it says that the keyword was known, not
  // that its arguments were accepted.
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
    // Made anew in each pass, since the dispatcher changes the keyword in place.
    char keyword[] = "subdomain";
    std::string domain = c.domain;
    std::string description = c.description;
    EXPECT_TRUE(config_dispatch(*s, keyword, domain.data(), description.data(), 2));
    // A wildcard in either argument is enough, the domain in the first case and the description in
    // the second.
    if (c.refused) expected += "quorix: Warning C: Can't have $ or * in argument to SUBDOMAIN\n";
  }
  EXPECT_EQ(errors.text(), expected);

  // Only the last command made an alias; every one added its sub-domain pattern.
  const AliasEntry* alias = s->report_alias[generic_index(kDomainReport)];
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->next, nullptr);
  // alias_apply rewrites the name in place, so the buffer must have room for the longer result and
  // not just for the initial text.
  char name[kAliasLengthLimit + 2] = "example.com";
  EXPECT_TRUE(alias_apply(name, alias, match));
  EXPECT_STREQ(name, "example.com (Example)");
  // The default pattern, then the levels of each domain from the right.
  EXPECT_EQ(tree_paths(s->rep.trees[generic_index(kDomainReport)]->table),
            (std::vector<std::string>{"com", "com|example", "com|example|{*}", "{*}"}));
}

// The alias belongs to the SUBDOMAIN row, not to its handler: SUBDOM shares
// the handler, and its second argument is only one too many.
TEST_F(ConfigTest, SubdomWithADescriptionMakesNoAlias) {
  char keyword[] = "SUBDOM";
  char domain[] = "example.com";
  char description[] = "Example";
  EXPECT_TRUE(config_dispatch(*s, keyword, domain, description, 2));
  EXPECT_EQ(s->report_alias[generic_index(kDomainReport)], nullptr);
  EXPECT_EQ(errors.text(),
            "quorix: Warning C: Too many arguments for configuration command: ignoring end of line starting:\n"
            "  SUBDOM example.com Example\n");
}

// A pattern that does not compile is the user's mistake, however the
// dispatcher hands it on: a warning, and the run goes on.
TEST_F(ConfigTest, SubdomainWithABrokenExpressionIsABadArgument) {
  char keyword[] = "SUBDOMAIN";
  char domain[] = "REGEXP:(";
  char description[] = "Broken";
  EXPECT_TRUE(config_dispatch(*s, keyword, domain, description, 2));
  // The message names DOMOUTPUTALIAS because the description is passed on as an alias command,
  // with the domain and "domain (description)" as its two arguments.
  EXPECT_EQ(errors.text(),
            "quorix: Warning C: Bad argument in configuration command: ignoring it:\n"
            "  DOMOUTPUTALIAS REGEXP:( \"REGEXP:( (Broken)\"\n"
            "quorix: ...cont..:   (missing closing parenthesis in regular expression)\n");
  EXPECT_EQ(s->report_alias[generic_index(kDomainReport)], nullptr);
}

// ---- config_file_read ----

TEST_F(ConfigTest, NestedFilesAreReadWhereTheyAreNamed) {
  // The name contains a space, so the outer file has to quote it. The warning for STEP 2 must come
  // between the other two, which shows that the nested file is read before the outer one goes on.
  std::string inner = file("inner name.cfg", "STEP 2\n");
  std::string outer = file("outer.cfg", "STEP 1\nconfigfile \"" + inner + "\"\nSTEP 3\n");
  EXPECT_EQ(config_file_read(outer.c_str(), *s), 0);
  EXPECT_EQ(errors.text(), unknown("STEP 1") + unknown("STEP 2") + unknown("STEP 3"));
  ASSERT_NE(s->config_files_read, nullptr);
  // Files are listed in the order they were opened, the outer one first.
  EXPECT_EQ(std::string(s->config_files_read->text), outer);
  ASSERT_NE(s->config_files_read->next, nullptr);
  EXPECT_EQ(std::string(s->config_files_read->next->text), inner);
  EXPECT_EQ(s->config_files_read->next->next, nullptr);
}

TEST_F(ConfigTest, FileThatDoesNotOpenIsSkipped) {
  std::string outer = file("outer.cfg", "CONFIGFILE " + dir + "/missing.cfg\nSTEP 2\n");
  // A nested file that fails to open does not change the result for the file naming it, and the
  // commands after it still run.
  EXPECT_EQ(config_file_read(outer.c_str(), *s), 0);
  EXPECT_EQ(errors.text(), "quorix: Warning F: Failed to open configuration file " + dir +
                               "/missing.cfg: ignoring it\n" + unknown("STEP 2"));
  // The file that failed to open is not recorded as read.
  EXPECT_EQ(s->config_files_read->next, nullptr);
}

TEST_F(ConfigTest, PlainNamesAreLookedForBesideTheProgram) {
  // The directory part of the program name is put before a plain file name. With no slash in the
  // program name, the file name is used as it is.
  g_diag.program_name = "/opt/tools/quorix";
  EXPECT_EQ(config_file_read("none.cfg", *s), -1);
  g_diag.program_name = "quorix";
  EXPECT_EQ(config_file_read("none.cfg", *s), -1);
  EXPECT_EQ(errors.text(),
            "/opt/tools/quorix: Warning F: Failed to open configuration file /opt/tools/none.cfg: ignoring it\n"
            "quorix: Warning F: Failed to open configuration file none.cfg: ignoring it\n");
}

TEST_F(ConfigTest, OpeningAndClosingAreTraced) {
  // Switches on the one debug class that the two trace lines carry.
  set_owned_string(&g_diag.debug_classes, "F");
  std::string name = file("traced.cfg", "");
  EXPECT_EQ(config_file_read(name.c_str(), *s), 0);
  EXPECT_EQ(errors.text(), "F: Opening " + name + " as configuration file\nF: Closing configuration file " + name + "\n");
}

TEST_F(ConfigTest, StandardInputIsReadOnce) {
  set_owned_string(&g_diag.debug_classes, "F");
  // Puts a file in place of standard input, so the test does not wait for a terminal.
  ASSERT_NE(std::freopen(file("stdin.cfg", "FROMSTDIN 1\n").c_str(), "rb", stdin), nullptr);
  EXPECT_EQ(config_file_read("-", *s), 0);
  // The second try uses another spelling, which shows that "-" and any case of "stdin" mean the
  // same source, and that it is refused with -1 once used.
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
  // The warning names the inner file and comes once. The outer file ends later without repeating
  // it, since the format no longer counts as unused.
  EXPECT_EQ(errors.text(), "quorix: Warning D: LOGFORMAT in configuration file " + inner +
                               " with no subsequent LOGFILE\n");
  EXPECT_FALSE(current_format_unused());
}

using ConfigDeathTest = ConfigTest;

TEST_F(ConfigDeathTest, AtMostFiftyConfigurationFilesPerRun) {
  std::string plain = file("plain.cfg", "\n");
  // Reading the same file again counts each time, so the limit is on reads and not on different
  // names. The fiftieth still succeeds.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(config_file_read(plain.c_str(), *s), 0);
  EXPECT_EXIT(config_file_read(plain.c_str(), *s), testing::ExitedWithCode(1),
              "Fatal error: Attempted to read more than 50 configuration files");
}

TEST_F(ConfigDeathTest, FileIncludingItselfEndsTheRun) {
  // There is no check for a loop as such in what is expected here: the file keeps opening itself
  // until the limit of 50 stops it.
  std::string self = dir + "/self.cfg";
  file("self.cfg", "CONFIGFILE " + self + "\n");
  EXPECT_EXIT(
      {
        g_diag.stream = nullptr;  // the fatal error goes to standard error
        config_file_read(self.c_str(), *s);
      },
      testing::ExitedWithCode(1), "Attempted to read more than 50 configuration files");
}

// A read error is no end of file: the run must not go on with the part of
// its configuration read so far. The first read of /proc/self/mem (at the
// unmapped address 0) fails with EIO, nested or not.
TEST_F(ConfigDeathTest, FileThatCannotBeReadEndsTheRun) {
  std::string outer = file("outer.cfg", "SEARCHQUERY ON\nCONFIGFILE /proc/self/mem\nSTEP 2\n");
  // Read once directly and once through the outer file. The message must name the unreadable file
  // in both cases, not the one that includes it.
  for (const std::string& name : {std::string("/proc/self/mem"), outer}) {
    EXPECT_EXIT(
        {
          g_diag.stream = nullptr;
          config_file_read(name.c_str(), *s);
        },
        testing::ExitedWithCode(1),
        "Fatal error: Failed to read configuration file /proc/self/mem: Input/output error: exiting")
        << name;
  }
}

}  // namespace
