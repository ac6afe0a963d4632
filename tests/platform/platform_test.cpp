/*
 * Exercises the platform layer's file and time helpers against real files, directories and a FIFO,
 * and against the process's own TZ setting. Wildcard matches arrive one at a time through a
 * callback, which gathers them in a vector that the test then compares. Failure is reported in
 * different ways: the wildcard search and the readability check return an errno value with 0 for
 * success, opening gives null and sets errno, and a positioned read gives -1. The time zone test
 * changes state shared by the whole process, so it has to put it back before it ends.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "test_support.h"

namespace {

// The context must point to a vector of strings, since the cast is unchecked; each path is copied
// into it and added after what is already there.
void collect(const char* path, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(path); }

TEST(ExpandWildcard, FindsOnlyRegularFiles) {
  std::string dir = scratch_dir();
  write_file(dir + "/a.log", "");
  write_file(dir + "/b.log", "");
  write_file(dir + "/c.txt", "");
  // A directory whose name fits the pattern, so only its type can keep it out of the result.
  mkdir((dir + "/d.log").c_str(), 0755);
  std::vector<std::string> found;
  platform::expand_wildcard((dir + "/?.log").c_str(), collect, &found);
  // Sorted so that the comparison does not depend on the order in which matches are reported.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{dir + "/a.log", dir + "/b.log"}));
}

// Each pattern has a decoy: read as a character class, [1] would match x1.log, and read as an
// escape, \z would match yz.log.
TEST(ExpandWildcard, BracketsAndBackslashesAreLiteral) {
  std::string dir = scratch_dir();
  write_file(dir + "/x[1].log", "");
  write_file(dir + "/x1.log", "");
  write_file(dir + "/y\\z.log", "");
  write_file(dir + "/yz.log", "");
  const struct {
    std::string pattern;
    std::string expected;
  } cases[] = {{"/x[1]*", "/x[1].log"}, {"/y\\z*", "/y\\z.log"}};
  for (const auto& c : cases) {
    std::vector<std::string> found;
    platform::expand_wildcard((dir + c.pattern).c_str(), collect, &found);
    EXPECT_EQ(found, std::vector<std::string>{dir + c.expected}) << c.pattern;
  }
}

// Only the last part of the name is a pattern, and only '*' and '?' are
// wildcards in it: a star in a directory part used to send the search through
// every directory it could match (all of them, for /*/*/*/*), and brackets
// picked a class of characters.
TEST(ExpandWildcard, MatchesOnlyTheLastPartWithStarsAndQuestionMarks) {
  std::string dir = scratch_dir();
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  write_file(dir + "/sub/a.log", "");
  write_file(dir + "/[x].log", "");
  write_file(dir + "/x.log", "");
  write_file(dir + "/back\\slash.log", "");
  std::vector<std::string> found;
  platform::expand_wildcard((dir + "/*/a.log").c_str(), collect, &found);
  platform::expand_wildcard((dir + "/s?b/*").c_str(), collect, &found);
  // Neither search cleared the vector, so this one check covers both; the next two then append in
  // call order.
  EXPECT_EQ(found, std::vector<std::string>{});
  platform::expand_wildcard((dir + "/[x].lo?").c_str(), collect, &found);
  platform::expand_wildcard((dir + "/back\\*").c_str(), collect, &found);
  EXPECT_EQ(found, (std::vector<std::string>{dir + "/[x].log", dir + "/back\\slash.log"}));
}

// The caller words its warning by the reason: a missing directory, or one
// the search could not go through.
TEST(ExpandWildcard, GivesTheErrorThatStoppedTheSearch) {
  std::string dir = scratch_dir();
  write_file(dir + "/plain", "x");
  const struct {
    std::string pattern;
    int error;
  } cases[] = {{"/*", 0}, {"/missing/*", ENOENT}, {"/plain/*", ENOTDIR}};
  for (const auto& c : cases) {
    std::vector<std::string> found;
    EXPECT_EQ(platform::expand_wildcard((dir + c.pattern).c_str(), collect, &found), c.error) << c.pattern;
  }
}

TEST(LocalTime, FollowsAChangedTimeZone) {
  const char* saved = std::getenv("TZ");
  // Copied because the setenv calls below may invalidate the pointer getenv returned.
  std::string old = saved != nullptr ? saved : "";
  setenv("TZ", "UTC0", 1);
  EXPECT_EQ(platform::local_time(0).tm_hour, 0);
  // POSIX offsets count westward, so -5 means five hours ahead of UTC and the epoch falls at
  // 05:00. No tzset comes between, so local_time itself must notice the change.
  setenv("TZ", "EST-5", 1);
  EXPECT_EQ(platform::local_time(0).tm_hour, 5);
  if (saved != nullptr)
    setenv("TZ", old.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace

TEST(OpenForReading, RefusesADirectory) {
  std::string dir = scratch_dir();
  // Cleared first so that EISDIR can only come from the call below.
  errno = 0;
  EXPECT_EQ(platform::open_for_reading(dir.c_str()), nullptr);
  EXPECT_EQ(errno, EISDIR);
  std::FILE* file = platform::open_for_reading(write_file(dir + "/plain", "x").c_str());
  ASSERT_NE(file, nullptr);
  std::fclose(file);
}

TEST(ReadFullAt, FillsToTheRequestOrTheFileEnd) {
  std::string path = write_file(scratch_dir() + "/ten", "0123456789");
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const struct {
    std::size_t n;
    uint64_t offset;
    long got;
    const char* bytes;
  } cases[] = {{4, 0, 4, "0123"}, {20, 6, 4, "6789"}, {5, 10, 0, ""}, {3, 200, 0, ""}};
  // With ten bytes in the file, 20 requested at offset 6 yields the last 4, while starting at or
  // past the end yields 0 rather than an error.
  for (const auto& c : cases) {
    std::string buffer(c.n, '#');
    EXPECT_EQ(platform::read_full_at(fd, buffer.data(), c.n, c.offset), c.got) << c.n << " at " << c.offset;
    EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(std::max(c.got, 0L))), c.bytes) << c.n << " at " << c.offset;
  }
  close(fd);
  char byte;
  // The descriptor is closed by now, which shows that a failed read is told apart from the end of
  // the file.
  EXPECT_EQ(platform::read_full_at(fd, &byte, 1, 0), -1);
}

// What an open would meet, told without opening: a FIFO that no writer has
// opened is readable, and asking does not wait for a writer.
TEST(ReadingRefused, TellsWhatAnOpenWouldMeetWithoutOpening) {
  std::string dir = scratch_dir();
  std::string fifo = dir + "/waits.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string name;
    int error;
  } cases[] = {
      {write_file(dir + "/plain", "x"), 0},
      {fifo, 0},
      {dir, EISDIR},
      {dir + "/missing", ENOENT},
      {dir + "/plain/below", ENOTDIR},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::reading_refused(c.name.c_str()), c.error) << c.name;
}
