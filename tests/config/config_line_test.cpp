/*
 * Tests how configuration text is cut into a keyword and up to two arguments, first for a single
 * line and then for a whole stream. config_line_split is driven by a table of lines and their
 * expected pieces. config_line_read is driven through the fixture, which writes the content to a
 * scratch file, reads it until the count turns negative and turns each command into one string.
 * Warnings are captured by the fixture's errors member and compared as text.
 */
#include "config/config_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "test_support.h"

namespace {

class ConfigLineTest : public ::testing::Test {
 protected:
  // Every command of `content` as "count|keyword|arg1|arg2", "-" for a missing piece.
  std::vector<std::string> commands_of(const std::string& content) {
    // Opened in binary mode so that carriage returns and other control bytes reach the reader as
    // written.
    std::FILE* stream = std::fopen(write_file(dir + "/lines.cfg", content).c_str(), "rb");
    std::vector<std::string> out;
    char* keyword;
    char* arg1;
    char* arg2;
    int count;
    // A negative count ends the loop. Blank and comment lines must therefore be skipped inside
    // config_line_read, or the commands after them would be lost.
    while ((count = config_line_read(stream, &keyword, &arg1, &arg2)) >= 0)
      out.push_back(std::to_string(count) + "|" + piece(keyword) + "|" + piece(arg1) + "|" + piece(arg2));
    std::fclose(stream);
    return out;
  }

  // An empty argument comes out as an empty string, so it stays distinct from a missing one.
  static std::string piece(const char* text) { return text != nullptr ? text : "-"; }

  // A fresh run that shows every warning, unwrapped, banner and help line
  // taken as shown.
  void SetUp() override {
    fresh_settings();
    set_owned_string(&g_diag.warning_classes, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    plain_messages();
    dir = scratch_dir();
  }

  CapturedErrors errors;
  std::string dir;
};

// The warning quotes the first 70 characters of the line, indented by two spaces on a line of its
// own.
std::string long_line(const std::string& first_70) {
  return "quorix: Warning C: Ignoring long configuration line starting\n  " + first_70 + "\n";
}

// ---- config_line_split ----

struct SplitCase {
  const char* line;
  // -1 means that the line holds no command, otherwise this is the number of arguments. It is 3
  // when text follows the second argument, and that text is not handed back.
  int count;
  const char* keyword;
  const char* arg1;
  const char* arg2;
};

// A quoted argument ends at the first closing mark, so "(a (b) c)" gives "a (b" and then "c)". A #
// inside quotes is ordinary text, elsewhere it starts a comment even without a space before it. A
// quote that is never closed runs to the end of the line.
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
    // The line is copied because config_line_split takes a writable buffer and the table holds
    // string literals.
    std::string line = c.line;
    // The pointers start out as a value that is not null, so an expected null proves that the call
    // stored it.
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

TEST_F(ConfigLineTest, LineEndsBlankLinesAndMissingFinalNewline) {
  // Newline, carriage return with newline, and a lone carriage return all end a line, and the last
  // command counts without any line end.
  EXPECT_EQ(commands_of("\n\nA 1\r\n\r\nB 2\rC 3\r\r# comment\n  \nD 4"),
            (std::vector<std::string>{"1|A|1|-", "1|B|2|-", "1|C|3|-", "1|D|4|-"}));
  EXPECT_EQ(errors.text(), "");
}

TEST_F(ConfigLineTest, ContinuationJoinsWithoutASpace) {
  // Only the last backslash of a line is taken away, so two of them leave one in the joined word:
  // "E\F". An empty line inside a continuation does not end it, which is why "b" and "c" meet
  // across it.
  EXPECT_EQ(commands_of("REPORTORDER x1Q\\\nmW\nA b\\\r\n\r\nc d\nE\\\\\nF\n"),
            (std::vector<std::string>{"1|REPORTORDER|x1QmW|-", "2|A|bc|d", "0|E\\F|-|-"}));
}

TEST_F(ConfigLineTest, EndOfFileInsideAContinuationDropsTheCommand) {
  EXPECT_EQ(commands_of("A 1\nB 2\\\n"), (std::vector<std::string>{"1|A|1|-"}));
  EXPECT_EQ(commands_of("A 1\\"), (std::vector<std::string>{}));
}

TEST_F(ConfigLineTest, BinaryBytesNeitherCrashNorSpill) {
  // A zero byte ends the command, so "c d" is dropped with the rest of its line, and the next line
  // is read normally.
  std::string content = std::string("A \x01\x02\xff\x7f\n") + "B b" + '\0' + "c d\n" + "C 3\n";
  EXPECT_EQ(commands_of(content), (std::vector<std::string>{"1|A|\x01\x02\xff\x7f|-", "1|B|b|-", "1|C|3|-"}));
}

TEST_F(ConfigLineTest, CommandLinesUpTo254Characters) {
  // "HOSTNAME " takes 9 characters, so 245 more make exactly 254, the longest line accepted. One
  // more and the line is refused.
  std::string longest = "HOSTNAME " + std::string(254 - 9, 'x');
  std::string too_long = "HOSTNAME " + std::string(255 - 9, 'y');
  EXPECT_EQ(commands_of(longest + "\n" + too_long + "\nA 1\n"),
            (std::vector<std::string>{"1|HOSTNAME|" + std::string(245, 'x') + "|-", "1|A|1|-"}));
  EXPECT_EQ(errors.text(), long_line(too_long.substr(0, 70)));
}

TEST_F(ConfigLineTest, LengthLimitAppliesToTheJoinedLine) {
  // Neither part is too long alone, but 159 and 100 characters join to 259, which is over 254.
  std::string first = "HOSTNAME " + std::string(150, 'a');
  EXPECT_EQ(commands_of(first + "\\\n" + std::string(100, 'b') + "\nA 1\n"), (std::vector<std::string>{"1|A|1|-"}));
  EXPECT_EQ(errors.text(), long_line(first.substr(0, 70)));
}

TEST_F(ConfigLineTest, LineLongerThanTheBufferIsReadInPieces) {
  std::string huge;
  for (int i = 0; i < 100000; ++i) huge += static_cast<char>('0' + i % 10);
  EXPECT_EQ(commands_of(huge + "\nA 1\n"), (std::vector<std::string>{"1|A|1|-"}));
  // Pieces of 32767 bytes; the byte at each cut is dropped.
  std::string expected;
  // With 100000 characters the pieces start at 0, 32768, 65536 and 98304, which makes four
  // warnings. The repeating digits show where a piece begins: the second starts with 8.
  for (std::size_t start = 0; start < huge.size(); start += 32768) expected += long_line(huge.substr(start, 70));
  EXPECT_EQ(errors.text(), expected);
}

}  // namespace
