/*
 * Checks reading text lines into a limited room, and the words that stand for standard input and
 * output. aux_read_line returns 1 for a whole line, 0 for a cut one and -1 at the end of the file.
 */
#include "base/plain_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "test_support.h"

namespace {

std::FILE* open_text(const std::string& content) {
  return std::fopen(write_file(scratch_dir() + "/aux.txt", content).c_str(), "rb");
}

TEST(PlainFile, AuxReadLineCutsAtTheRoomAndDropsTheByteThere) {
  std::FILE* stream = open_text("abcdefghij\n\nxy");
  char text[8];
  // Room 4 takes abcd and drops e, then takes fghi and drops j; the line ends left over are
  // skipped, so xy comes next. The terminating null needs a byte beyond the room.
  EXPECT_EQ(aux_read_line(stream, text, 4), 0);
  EXPECT_STREQ(text, "abcd");
  EXPECT_EQ(aux_read_line(stream, text, 4), 0);
  EXPECT_STREQ(text, "fghi");
  EXPECT_EQ(aux_read_line(stream, text, 4), 1);
  EXPECT_STREQ(text, "xy");
  EXPECT_EQ(aux_read_line(stream, text, 4), -1);
  std::fclose(stream);
}

TEST(PlainFile, AuxReadLineTakesALineThatFillsTheRoomExactly) {
  std::string exact(16, 'e');
  // The byte after 16 characters decides: a line end makes the line whole, while f is dropped and
  // makes it cut.
  std::FILE* stream = open_text(exact + "\n" + exact + "f");
  char text[32];
  EXPECT_EQ(aux_read_line(stream, text, 16), 1);
  EXPECT_EQ(std::strlen(text), exact.size());
  EXPECT_EQ(aux_read_line(stream, text, 16), 0);
  EXPECT_EQ(std::strlen(text), exact.size());
  EXPECT_EQ(aux_read_line(stream, text, 16), -1);
  std::fclose(stream);
}

TEST(PlainFile, StandardInputAndOutputWords) {
  EXPECT_TRUE(names_stdin("-"));
  EXPECT_TRUE(names_stdin("StdIn"));
  EXPECT_FALSE(names_stdin("stdin.log"));
  EXPECT_TRUE(names_stdout("STDOUT"));
  EXPECT_FALSE(names_stdout(nullptr));
  EXPECT_FALSE(names_stdout("--"));
}

}  // namespace
