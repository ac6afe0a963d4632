/*
 * Checks how a compressed log is recognised by its first bytes, which UNCOMPRESS rule is suggested
 * for it, and that looking at an open file takes nothing from it. The kind comes from the content
 * and the rule from kind and name together, so a misleading extension is covered as well.
 */
#include "input/compressed_start.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "test_support.h"

namespace {

using namespace std::string_literals;

// The s suffix keeps the zero bytes inside the heads, which a plain literal would end at. A head
// too short to decide is kNone, and so is a log line that merely begins with BZh9: bzip2 needs the
// bytes after the digit too.
TEST(CompressedStart, MagicBytesOfTheUsualKinds) {
  const struct {
    std::string head;
    CompressedStart kind;
  } cases[] = {
      {"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03"s, CompressedStart::kGzip},
      {"\x1f\x8b\x08"s, CompressedStart::kGzip},
      {"\x1f\x8b"s, CompressedStart::kNone},
      {"\x1f\x8b\x07"s, CompressedStart::kNone},
      {"BZh91AY&SY"s, CompressedStart::kBzip2},
      {"BZh1\x17rE8P\x90"s, CompressedStart::kBzip2},  // an empty stream
      {"BZh0" "1AY&SY"s, CompressedStart::kNone},
      {"BZh9 - - [01/Dec/2025"s, CompressedStart::kNone},
      {"BZh9"s, CompressedStart::kNone},
      {"\xfd" "7zXZ\0\0\x04"s, CompressedStart::kXz},
      {"\xfd" "7zXZ"s, CompressedStart::kNone},
      {"10.0.0.1 - - [01/Dec/2025:09:00:00 +0000]"s, CompressedStart::kNone},
      {""s, CompressedStart::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(compressed_start_of(c.head), c.kind) << c.head;
}

// The rule must match the name as it was opened, and read as one
// configuration line.
TEST(CompressedStart, TheRuleThatWouldReadAFile) {
  // The usual extension gives a rule for all such names; otherwise the rule names the file itself,
  // as for xz data in access.log.gz. Characters such as a space, '#', a comma, a quote or a
  // backslash become '?', while a '*' in the name, or no known kind, gives an empty rule.
  const struct {
    const char* name;
    CompressedStart kind;
    const char* rule;
  } cases[] = {
      {"./access.log.gz", CompressedStart::kGzip, "UNCOMPRESS *.gz \"gzip -dc\""},
      {"/var/log/site/access.log.2.bz2", CompressedStart::kBzip2, "UNCOMPRESS *.bz2 \"bzip2 -dc\""},
      {"access.xz", CompressedStart::kXz, "UNCOMPRESS *.xz \"xz -dc\""},
      {"./access.log.1", CompressedStart::kGzip, "UNCOMPRESS *access.log.1 \"gzip -dc\""},
      {"./access.log.gz", CompressedStart::kXz, "UNCOMPRESS *access.log.gz \"xz -dc\""},
      {".gz", CompressedStart::kGzip, "UNCOMPRESS *.gz \"gzip -dc\""},
      {"logs/odd #1,\"x\"\\.log", CompressedStart::kGzip, "UNCOMPRESS *odd??1??x??.log \"gzip -dc\""},
      {"./access.log.*", CompressedStart::kGzip, ""},
      {"./access.log.gz", CompressedStart::kNone, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(uncompress_rule_for(c.name, c.kind), c.rule) << c.name;
}

TEST(CompressedStart, ReadFromTheFileWithoutMovingIt) {
  std::string path = write_file(scratch_dir() + "/access.log.1", "\x1f\x8b\x08 and the rest"s);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(compressed_start_of_file(fileno(file)), CompressedStart::kGzip);
  // Nothing was read through the stream before, so this byte comes from the descriptor's own
  // offset and would differ had the check moved it.
  EXPECT_EQ(std::fgetc(file), 0x1f);
  std::fclose(file);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "\x1f\x8b\x08", 3), 3);
  // The pipe holds a gzip start, yet the answer is kNone, since bytes read from a pipe cannot be
  // put back.
  EXPECT_EQ(compressed_start_of_file(ends[0]), CompressedStart::kNone);
  char first = 0;
  EXPECT_EQ(read(ends[0], &first, 1), 1);  // nothing was taken from the pipe
  EXPECT_EQ(first, '\x1f');
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
