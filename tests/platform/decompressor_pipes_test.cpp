#include "platform/decompressor_pipes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
  EXPECT_EQ(platform::close_pipe(pipe).status, 0);
  struct stat info {};
  EXPECT_NE(stat((dir + "/hacked").c_str(), &info), 0);
  EXPECT_NE(stat("hacked", &info), 0);
}

TEST(OpenPipe, CloseGivesTheCommandsExitStatus) {
  std::FILE* pipe = platform::open_pipe("cat >/dev/null; exit 3; true", "/dev/null");
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(read_stream(pipe), "");
  EXPECT_EQ(platform::close_pipe(pipe).status, 3);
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
    EXPECT_EQ(platform::close_pipe(pipe).status, 0) << command;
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
  EXPECT_EQ(platform::close_pipe(pipe).status, -1);
}

}  // namespace

namespace {

// Reads as the line reader does, through read_input.
std::string read_through_input(std::FILE* stream) {
  std::string text;
  char buffer[4096];
  for (long got; (got = platform::read_input(fileno(stream), buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// A command that stops (a read of the terminal stops its whole group; a
// command may stop itself, or one of its processes may) never writes again:
// its output ends, it is ended with its group, and its close tells why.
TEST(OpenPipe, AStoppedCommandIsEndedAndToldApart) {
  const struct {
    const char* command;
    int stop_signal;
  } cases[] = {
      {"echo one; echo $$ >&2; kill -STOP $$; cat", SIGSTOP},
      {"echo one; echo $$ >&2; kill -TTIN 0; cat", SIGTTIN},
      {"echo one; echo $$ >&2; kill -TTOU $$; cat", SIGTTOU},
      {"echo one; sh -c 'echo $$ >&2; kill -STOP $$'; cat", 0},
  };
  std::string dir = scratch_dir();
  for (const auto& c : cases) {
    std::string pids = dir + "/stopped.pid";
    std::string command = std::string("exec 2>") + pids + "; " + c.command;
    std::FILE* pipe = platform::open_pipe(command.c_str(), "/dev/null");
    ASSERT_NE(pipe, nullptr) << c.command;
    EXPECT_EQ(read_through_input(pipe), "one\n") << c.command;
    platform::PipeEnd end = platform::close_pipe(pipe);
    EXPECT_EQ(end.status, platform::kDecompressorStopped) << c.command;
    EXPECT_EQ(end.stop_signal, c.stop_signal) << c.command;
    EXPECT_TRUE(process_ends(std::strtol(read_file(pids).c_str(), nullptr, 10))) << c.command;
  }
}

// A command that stops after its reader has left is not waited for either.
TEST(OpenPipe, AStoppedCommandIsNotWaitedForAtItsClose) {
  std::FILE* pipe = platform::open_pipe("echo one; exec 1>&-; kill -STOP $$; true", "/dev/null");
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(read_through_input(pipe), "one\n");
  auto before = std::chrono::steady_clock::now();
  platform::PipeEnd end = platform::close_pipe(pipe);
  EXPECT_EQ(end.status, platform::kDecompressorStopped);
  EXPECT_EQ(end.stop_signal, SIGSTOP);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(platform::kDecompressorLingerSeconds));
}

// A reader killed outright leaves no decompressor behind, even where the
// shell runs the command as a child of its own.
TEST(OpenPipe, TheCommandDiesWithItsReader) {
  std::string pid_file = scratch_dir() + "/command.pid";
  std::string command = "sh -c 'echo $$ >" + pid_file + "; exec sleep 30'; true";
  pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    std::FILE* pipe = platform::open_pipe(command.c_str(), "/dev/null");
    while (pipe != nullptr && read_file(pid_file).find('\n') == std::string::npos) usleep(1000);
    std::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFSIGNALED(status));
  long command_pid = std::strtol(read_file(pid_file).c_str(), nullptr, 10);
  ASSERT_GT(command_pid, 0);
  EXPECT_TRUE(process_ends(command_pid));
}

// A process that a command leaves in a session (or group) of its own is
// out of reach of the command's group; it comes to this process once the
// command has exited, and goes when the decompressors are ended.
TEST(OpenPipe, WhatACommandLeftInASessionOfItsOwnEndsWithTheRun) {
  // As open_pipe makes it; an emulator may refuse (qemu-user does).
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) GTEST_SKIP() << "this process cannot adopt what its children leave";
  std::FILE* pipe =
      platform::open_pipe("setsid sh -c 'echo $$; trap \"\" TERM; exec sleep 30 >/dev/null' & true", "/dev/null");
  ASSERT_NE(pipe, nullptr);
  long apart = read_pid(pipe);
  ASSERT_GT(apart, 0);
  EXPECT_EQ(read_through_input(pipe), "");
  EXPECT_EQ(platform::close_pipe(pipe).status, 0);
  std::string state = read_file("/proc/" + std::to_string(apart) + "/stat");
  EXPECT_EQ(state.find(") Z"), std::string::npos) << "the close already ended it";
  EXPECT_FALSE(state.empty()) << "the close already ended it";
  platform::end_decompressors();
  EXPECT_TRUE(process_ends(apart));
}

std::string g_passed_on;
void keep_passed_on(const char* text, std::size_t length) { g_passed_on.append(text, length); }

// While error text is routed, a command's error stream comes through a
// pipe, all of it by the time it is closed, however much of it there is
// (a command blocked on a full error pipe would never finish its output).
TEST(OpenPipe, ErrorTextIsPassedOnWhileRouted) {
  struct RoutedHere {
    RoutedHere() { platform::route_decompressor_errors(keep_passed_on); }
    ~RoutedHere() { platform::route_decompressor_errors(nullptr); }
  } routed;
  const struct {
    const char* command;
    const char* output;
    int status;
    std::string passed_on;
  } cases[] = {
      {"echo first >&2; head -c 300000 /dev/zero | tr '\\0' x >&2; cat", "", 0, "first\n" + std::string(300000, 'x')},
      {"echo out; echo last words >&2; exit 2; true", "out\n", 2, "last words\n"},
  };
  for (const auto& c : cases) {
    g_passed_on.clear();
    std::FILE* pipe = platform::open_pipe(c.command, "/dev/null");
    ASSERT_NE(pipe, nullptr) << c.command;
    EXPECT_EQ(read_through_input(pipe), c.output) << c.command;
    EXPECT_EQ(platform::close_pipe(pipe).status, c.status) << c.command;
    EXPECT_EQ(g_passed_on, c.passed_on) << c.command;
  }
}

// Without routing a command's error stream is this program's own, as it
// ever was; one started while routing was on keeps its pipe after.
TEST(OpenPipe, ErrorTextIsInheritedUnlessRouted) {
  char own[256] = "";
  ASSERT_GT(readlink("/proc/self/fd/2", own, sizeof own - 1), 0);
  std::FILE* pipe = platform::open_pipe("readlink /proc/$$/fd/2; true", "/dev/null");
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(read_through_input(pipe), std::string(own) + "\n");
  EXPECT_EQ(platform::close_pipe(pipe).status, 0);

  platform::route_decompressor_errors(keep_passed_on);
  pipe = platform::open_pipe("readlink /proc/$$/fd/2; true", "/dev/null");
  platform::route_decompressor_errors(nullptr);
  ASSERT_NE(pipe, nullptr);
  std::string routed_to = read_through_input(pipe);
  EXPECT_EQ(routed_to.compare(0, 5, "pipe:"), 0) << routed_to;
  EXPECT_NE(routed_to, std::string(own) + "\n");
  EXPECT_EQ(platform::close_pipe(pipe).status, 0);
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
    EXPECT_EQ(platform::close_pipe(pipe).status, platform::kDecompressorOutlived) << command;
    timespec end {};
    clock_gettime(CLOCK_MONOTONIC, &end);
    EXPECT_LT(end.tv_sec - start.tv_sec, platform::kDecompressorLingerSeconds) << command;
  }
  unsetenv("VANTREL_DECOMPRESSOR_LINGER_MS");
}

}  // namespace
