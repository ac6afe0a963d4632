#include "platform/decompressor_pipes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>

#include "test_support.h"

namespace {

std::string read_stream(std::FILE* stream) {
  std::string text;
  char buffer[256];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, got);
  return text;
}

long read_pid(std::FILE* stream) {
  char line[32] = "";
  return std::fgets(line, sizeof line, stream) != nullptr ? std::strtol(line, nullptr, 10) : -1;
}

TEST(OpenPipe, TheNameReachesTheCommandUnparsed) {
  std::string dir = scratch_dir();
  std::string name = write_file(dir + "/log $(touch hacked); `x` 'q\".gz", "line one\n");
  std::FILE* pipe = platform::open_pipe("cat", name.c_str());
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(read_stream(pipe), "line one\n");
  EXPECT_EQ(platform::close_pipe(pipe), 0);
  struct stat info {};
  EXPECT_NE(stat((dir + "/hacked").c_str(), &info), 0);
  EXPECT_NE(stat("hacked", &info), 0);
}

TEST(OpenPipe, CloseGivesTheCommandsExitStatus) {
  std::FILE* pipe = platform::open_pipe("cat >/dev/null; exit 3; true", "/dev/null");
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(read_stream(pipe), "");
  EXPECT_EQ(platform::close_pipe(pipe), 3);
}

// A command that succeeds but leaves a process of its own running (its
// output closed, so nothing holds the reader) does not outlive its close,
// even when that process ignores the termination signal.
TEST(OpenPipe, CloseEndsWhatTheCommandLeftRunning) {
  const char* commands[] = {
      "sleep 30 >/dev/null & echo $!; true",
      "(trap '' TERM; exec sleep 30) >/dev/null & echo $!; true",
  };
  for (const char* command : commands) {
    std::FILE* pipe = platform::open_pipe(command, "/dev/null");
    ASSERT_NE(pipe, nullptr) << command;
    long left = read_pid(pipe);
    ASSERT_GT(left, 0) << command;
    EXPECT_EQ(read_stream(pipe), "") << command;
    EXPECT_EQ(platform::close_pipe(pipe), 0) << command;
    EXPECT_TRUE(process_ends(left)) << command;
  }
}

// What a fatal error or a signal does on the way out: the running command
// and its background child both end, and the later close counts a failure.
TEST(OpenPipe, EndingTheDecompressorsEndsEachWholeGroup) {
  std::FILE* pipe = platform::open_pipe("sleep 30 >/dev/null & echo $!; echo $$; exec sleep 30; true", "/dev/null");
  ASSERT_NE(pipe, nullptr);
  long background = read_pid(pipe);
  long leader = read_pid(pipe);
  ASSERT_GT(background, 0);
  ASSERT_GT(leader, 0);
  platform::end_decompressors();
  EXPECT_TRUE(process_ends(background));
  EXPECT_TRUE(process_ends(leader));
  EXPECT_EQ(platform::close_pipe(pipe), -1);
}

// The linger setting: a whole number of milliseconds up to an hour, or the
// default for anything else.
TEST(DecompressorLinger, TheSettingTakesOnlyAWholeNumberOfMilliseconds) {
  struct Case {
    const char* setting;  // nullptr: unset
    int ms;
  };
  constexpr int kDefault = platform::kDecompressorLingerSeconds * 1000;
  const Case cases[] = {
      {nullptr, kDefault}, {"250", 250},     {"0", 0},       {"3600000", 3600000}, {"3600001", kDefault},
      {"", kDefault},      {"-5", kDefault}, {" 5", kDefault}, {"12ms", kDefault},   {"99999999999999999999", kDefault},
  };
  for (const Case& c : cases) {
    if (c.setting == nullptr) {
      unsetenv("VANTREL_DECOMPRESSOR_LINGER_MS");
    } else {
      setenv("VANTREL_DECOMPRESSOR_LINGER_MS", c.setting, 1);
    }
    EXPECT_EQ(platform::decompressor_linger_ms(), c.ms) << (c.setting != nullptr ? c.setting : "unset");
  }
  unsetenv("VANTREL_DECOMPRESSOR_LINGER_MS");
}

// Both ways a decompressor can linger are ended once the set time is up,
// not after the default: one that closes its output and runs on, and one
// that exits leaving a child that holds the output open without writing.
TEST(DecompressorLinger, TheShortenedTimeEndsALingeringCommand) {
  setenv("VANTREL_DECOMPRESSOR_LINGER_MS", "100", 1);
  const char* commands[] = {
      "echo line; exec >&-; exec sleep 30; true",
      "echo line; sleep 30 & true",
  };
  for (const char* command : commands) {
    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    std::FILE* pipe = platform::open_pipe(command, "/dev/null");
    ASSERT_NE(pipe, nullptr) << command;
    std::string text;
    char buffer[64];
    for (long got; (got = platform::read_input(fileno(pipe), buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    EXPECT_EQ(text, "line\n") << command;
    EXPECT_EQ(platform::close_pipe(pipe), platform::kDecompressorOutlived) << command;
    timespec end {};
    clock_gettime(CLOCK_MONOTONIC, &end);
    EXPECT_LT(end.tv_sec - start.tv_sec, platform::kDecompressorLingerSeconds) << command;
  }
  unsetenv("VANTREL_DECOMPRESSOR_LINGER_MS");
}

}  // namespace
