#include "base/exit_path.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

#include "base/diagnostics.h"
#include "platform/decompressor_pipes.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

::testing::Matcher<const std::string&> exactly(const std::string& text) { return text; }

std::FILE* open_unbuffered(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  // Without a buffer each write reaches the file at once, so the text is there for the parent to
  // read however the child ends.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

// Wired to the diagnostics as the driver wires it at start-up.
class RunExit : public ::testing::Test {
 protected:
  void SetUp() override {
    diagnostics_reset();
    // The hooks hold addresses of the diagnostics' variables, so a program name assigned later
    // inside a test is still picked up.
    set_exit_hooks({&g_error_fd, &g_diag.program_name, close_error_stream});
  }
  void TearDown() override { diagnostics_reset(); }
  std::string dir = scratch_dir();
};

TEST_F(RunExit, InterruptIsReportedOnceWhenErrorsGoToStderr) {
  // A plain string would be taken as a regular expression that may match part of stderr; exactly()
  // demands the whole text, so a second report would fail.
  EXPECT_EXIT(
      {
        g_diag.program_name = "./vantrel";
        catch_exit_signals();
        std::raise(SIGINT);
      },
      ::testing::ExitedWithCode(2), exactly("./vantrel: Received interrupt signal: exiting\n"));
}

TEST_F(RunExit, WithAnErrfileTheReportIsRepeatedOnStderr) {
  std::string path = dir + "/errors.txt";
  EXPECT_EXIT(
      {
        set_error_stream(open_unbuffered(path));
        catch_exit_signals();
        std::raise(SIGTERM);
      },
      ::testing::ExitedWithCode(2), exactly("Received termination signal: exiting\n"));
  EXPECT_EQ(read_file(path), "quorix: Received termination signal: exiting\n");
}

// Each signal that ends a run is reported with its own word, and exits as
// an interrupt does; a file-size limit signal is ignored, so the write that
// passed the limit fails with its error instead.
TEST_F(RunExit, EverySignalThatEndsARunNamesItself) {
  const struct {
    int number;
    const char* word;
  } cases[] = {
      {SIGHUP, "hangup"},  {SIGQUIT, "quit"},  {SIGUSR1, "user 1"},
      {SIGUSR2, "user 2"}, {SIGALRM, "alarm"}, {SIGXCPU, "CPU time limit"},
  };
  for (const auto& c : cases) {
    // SIGXFSZ would end the process by default, so reaching the second raise shows that it is
    // ignored.
    EXPECT_EXIT(
        {
          catch_exit_signals();
          std::raise(SIGXFSZ);
          std::raise(c.number);
        },
        ::testing::ExitedWithCode(2), exactly(std::string("quorix: Received ") + c.word + " signal: exiting\n"))
        << c.word;
  }
}

// The process may be started with a signal ignored (nohup, a shell's trap,
// a script's background job): only a hangup is then left ignored, and the
// run goes on past it to its end.
TEST_F(RunExit, OnlyAHangupThatArrivesIgnoredStaysIgnored) {
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        catch_exit_signals();
        std::raise(SIGHUP);
        exit_cleanup(0);
      },
      ::testing::ExitedWithCode(0), exactly(""));
  const struct {
    int number;
    const char* word;
  } caught[] = {{SIGINT, "interrupt"}, {SIGTERM, "termination"}, {SIGQUIT, "quit"}, {SIGUSR1, "user 1"}};
  for (const auto& c : caught) {
    EXPECT_EXIT(
        {
          std::signal(c.number, SIG_IGN);
          catch_exit_signals();
          std::raise(c.number);
          exit_cleanup(0);
        },
        ::testing::ExitedWithCode(2), exactly(std::string("quorix: Received ") + c.word + " signal: exiting\n"))
        << c.word;
  }
}

TEST_F(RunExit, RemovesTheRegisteredFileOnly) {
  std::string temporary = write_file(dir + "/report.tmp", "half written");
  std::string kept = write_file(dir + "/kept.tmp", "other");
  // The second registration replaces the first, so one file is removed at the exit and kept.tmp
  // stays.
  EXPECT_EXIT(
      {
        set_signal_cleanup_file(kept.c_str());
        set_signal_cleanup_file(temporary.c_str());
        signal_exit(SIGTERM);
      },
      ::testing::ExitedWithCode(2), "");
  EXPECT_NE(access(temporary.c_str(), F_OK), 0);
  EXPECT_EQ(access(kept.c_str(), F_OK), 0);

  std::string forgotten = write_file(dir + "/forgotten.tmp", "done");
  // A null name withdraws the registration, so a finished file outlives a later signal.
  EXPECT_EXIT(
      {
        set_signal_cleanup_file(forgotten.c_str());
        set_signal_cleanup_file(nullptr);
        signal_exit(SIGINT);
      },
      ::testing::ExitedWithCode(2), "");
  EXPECT_EQ(access(forgotten.c_str(), F_OK), 0);
}

TEST_F(RunExit, ExitCleanupEndsWithTheGivenCodeAndKeepsTheErrfile) {
  std::string path = dir + "/errors.txt";
  EXPECT_EXIT(
      {
        set_error_stream(open_unbuffered(path));
        std::fputs("last words\n", error_stream());
        exit_cleanup(1);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(read_file(path), "last words\n");
  EXPECT_EXIT(exit_cleanup(0), ::testing::ExitedWithCode(0), "");
}

// A fatal error and a signal both end an open decompressor's whole group,
// the child it left in the background too.
TEST_F(RunExit, EveryWayOutEndsTheOpenDecompressors) {
  const struct {
    const char* name;
    void (*leave)();
    int code;
  } ways[] = {
      {"fatal error", [] { exit_cleanup(1); }, 1},
      {"signal", [] { signal_exit(SIGTERM); }, 2},
  };
  for (const auto& way : ways) {
    std::string pids = dir + "/pids";
    // The last round's ids must go first, or the wait below would end on them before this command
    // has started.
    unlink(pids.c_str());
    // The shell writes the background sleep's id, then its own, and exec keeps that second id for
    // the foreground sleep. Sending the background sleep's output to /dev/null keeps it from
    // holding the pipe.
    std::string command = "sleep 30 >/dev/null & echo $! $$ >" + pids + "; exec sleep 30; true";
    EXPECT_EXIT(
        {
          std::FILE* pipe = platform::open_pipe(command.c_str(), "/dev/null");
          while (pipe != nullptr && read_file(pids).find('\n') == std::string::npos) usleep(1000);
          way.leave();
        },
        ::testing::ExitedWithCode(way.code), "")
        << way.name;
    long background = 0;
    long leader = 0;
    ASSERT_EQ(std::sscanf(read_file(pids).c_str(), "%ld %ld", &background, &leader), 2) << way.name;
    EXPECT_TRUE(process_ends(background)) << way.name;
    EXPECT_TRUE(process_ends(leader)) << way.name;
  }
}

}  // namespace
