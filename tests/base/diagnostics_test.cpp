#include "base/diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/mem_pool.h"
#include "test_support.h"

namespace {

char all_warnings[] = "CDEFLMR";
char all_debug[] = "CDFSUV";
char only_f[] = "F";

// Death-test output compared as a whole rather than as a pattern.
::testing::Matcher<const std::string&> exactly(const std::string& text) { return text; }

// The capture is a member, so it is constructed before SetUp sets the classes and lasts until the
// test body has ended.
class Diagnostics : public ::testing::Test {
 protected:
  void SetUp() override {
    set_owned_string(&g_diag.warning_classes, all_warnings);
    set_owned_string(&g_diag.debug_classes, all_debug);
  }
  CapturedErrors errors;
};

TEST_F(Diagnostics, BannerAndHelpLineComeOnceAndOnlyForShownClasses) {
  set_owned_string(&g_diag.warning_classes, only_f);
  warning('C', kStyleNormal, "hidden");
  EXPECT_EQ(errors.text(), "");
  // A suppressed warning must not use up the banner, or the first visible one would appear without
  // it.
  EXPECT_FALSE(g_diag.banner_shown);
  warning('F', kStyleNormal, "first");
  EXPECT_EQ(errors.text(), kBanner + "quorix: Warning F: first\n" + kHelp);
  warning('F', kStyleNormal, "second");
  EXPECT_EQ(errors.text(), kBanner + "quorix: Warning F: first\n" + kHelp + "quorix: Warning F: second\n");
}

TEST_F(Diagnostics, StyleZeroLeavesTheHelpLineToTheNextWarning) {
  warning('C', kStyleNoHelp, "no help");
  // The continuation is the next warning here: the help line follows its text, so the normal
  // warning after it has none left to print.
  warning('D', kStyleContinuation, "explains it");
  warning('C', kStyleNormal, "normal");
  EXPECT_EQ(errors.text(), kBanner + "quorix: Warning C: no help\n" + "quorix: ...cont..: explains it\n" + kHelp +
                               "quorix: Warning C: normal\n");
}

// One message and its wrapped form; `expected` leaves out the banner, which the test puts in
// front.
struct WrapCase {
  const char* name;
  uint32_t width;
  const char* message;
  const char* expected;
};

// Both 20-column cases contain a run of 19 characters. Counted from column 1, "aaaa bbbb cccc
// dddd" ends at 20 and fits; counted from column 2, "bbbb cccc dddd eeee" would end at 21, so
// "eeee" moves down.
const WrapCase kWrapCases[] = {
    // The prefix ends in a space, so the first word breaks before it; the
    // indent counts as one column, letting the second line reach 21.
    {"six_words_at_20", 20, "aaaa bbbb cccc dddd eeee ffff",
     "quorix: Warning C: \n  aaaa bbbb cccc dddd\n  eeee ffff\n"},
    {"word_longer_than_width", 30, "abcdefghijklmnopqrstuvwxyz0123 x",
     "quorix: Warning C: \n  abcdefghijklmnopqrstuvwxyz0123\n  x\n"},
    // After an embedded newline the column restarts at 2, not 1.
    {"embedded_newline_counts_from_2", 20, "aaaa\nbbbb cccc dddd eeee",
     "quorix: Warning C: \n  aaaa\n  bbbb cccc dddd\n  eeee\n"},
    // The space after the newline opens the piece " b"; the empty piece in
    // front of it has nothing to break.
    {"space_after_newline_breaks_once", 1, "a\n b", "quorix:\n  Warning\n  C:\n  a\n  \n  b\n"},
    {"width_0_never_wraps", 0,
     "a rather long message that goes on well beyond seventy-eight columns without any break\nnext",
     "quorix: Warning C: a rather long message that goes on well beyond seventy-eight columns without any break\n"
     "  next\n"},
    {"percent_in_argument_stays", 78, "100% sure", "quorix: Warning C: 100% sure\n"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WrapCase; failures then show the case's name instead of its raw bytes.
void PrintTo(const WrapCase& wrap_case, std::ostream* out) { *out << wrap_case.name; }

class WarningWrap : public Diagnostics, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WarningWrap, WritesTheExpectedLines) {
  g_diag.line_length = GetParam().width;
  // The message goes in as an argument, not as the format, so the % in "100% sure" is plain text.
  warning('C', kStyleNoHelp, "%s", GetParam().message);
  EXPECT_EQ(errors.text(), kBanner + GetParam().expected);
  // The column must be back at 0, or the next message would wrap as if it continued this one.
  EXPECT_EQ(g_diag.wrap_column, 0u);
}

// The case names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WarningWrap, ::testing::ValuesIn(kWrapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first warning overwrites a width of 0 with the largest value, so later messages see a very
// wide line rather than a zero.
TEST_F(Diagnostics, WidthZeroBecomesUnlimitedForGood) {
  g_diag.line_length = 0;
  warning('C', kStyleNoHelp, "x");
  EXPECT_EQ(g_diag.line_length, 0xFFFFFFFFu);
}

TEST_F(Diagnostics, CgiPrefixesWarningsAndDebugLines) {
  // A fixed start time keeps the expected prefix exact. In CGI mode the banner carries it as well,
  // the help line does not, and debug lines gain "quorix: Debug" before their class.
  std::snprintf(g_diag.start_time_text, sizeof g_diag.start_time_text, "Tue Dec 22 02:41:08 2026");
  g_diag.cgi = 1;
  debug_message('F', "Opening %s as %s", "a.log", "logfile");
  warning('F', kStyleNormal, "late");
  EXPECT_EQ(errors.text(),
            "[Tue Dec 22 02:41:08 2026] " + kBanner + "[Tue Dec 22 02:41:08 2026] quorix: Debug F: Opening a.log as logfile\n" +
                "[Tue Dec 22 02:41:08 2026] quorix: Warning F: late\n" + kHelp);
}

TEST_F(Diagnostics, DebugLinesFollowTheirClassesAndNeverWrap) {
  set_owned_string(&g_diag.debug_classes, only_f);
  // Far narrower than the line below, which still has to come out in one piece.
  g_diag.line_length = 10;
  debug_message('S', "hidden");
  EXPECT_EQ(errors.text(), "");
  debug_message('F', "Closing %s %s", "logfile", "a rather long name.log");
  EXPECT_EQ(errors.text(), kBanner + "F: Closing logfile a rather long name.log\n");
}

// Of 2000 characters 511 remain in both outputs. The warning still breaks after its prefix because
// the cut word is too long to share that line, whereas the debug line stays whole.
TEST_F(Diagnostics, OverlongMessagesAreCutAt511Characters) {
  std::string huge(2000, 'x');
  warning('C', kStyleNoHelp, "%s", huge.c_str());
  debug_message('C', "%s", huge.c_str());
  std::string cut(511, 'x');
  EXPECT_EQ(errors.text(), kBanner + "quorix: Warning C: \n  " + cut + "\n" + "C: " + cut + "\n");
}

TEST_F(Diagnostics, FailedRedirectionKeepsTheStream) {
  std::FILE* before = g_diag.stream;
  // The directory does not exist, so opening fails and the complaint itself has to reach the old
  // stream.
  redirect_errors("/no-such-dir/e.txt");
  EXPECT_EQ(g_diag.stream, before);
  EXPECT_EQ(errors.text(), kBanner + "quorix: Warning F: Failed to open ERRFILE /no-such-dir/e.txt: ignoring it\n" + kHelp);
}

// These tests own the error stream themselves: redirection closes the old
// stream, which must therefore be a file of the test's own.
class Redirection : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_diag outlives each test, so the banner flag and stream left by an earlier one are cleared
    // first.
    diagnostics_reset();
    set_owned_string(&g_diag.warning_classes, all_warnings);
    set_owned_string(&g_diag.debug_classes, all_debug);
  }
  void TearDown() override { diagnostics_reset(); }
  std::string dir = scratch_dir();
};

TEST_F(Redirection, AnnouncesEachSwitchOnTheOldStream) {
  std::string first = dir + "/first.txt";
  std::string second = dir + "/second.txt";
  write_file(second, "stale content that must go");
  std::FILE* old = std::fopen(first.c_str(), "w");
  std::setvbuf(old, nullptr, _IONBF, 0);
  set_error_stream(old);

  redirect_errors(second.c_str());
  ASSERT_NE(g_diag.stream, nullptr);
  EXPECT_EQ(read_file(first), kBanner + "F: Opening " + second + " as new ERRFILE\n" +
                                  "quorix: Warning E: Redirecting future diagnostic messages to\n  " + second + "\n" +
                                  kHelp);
  // Until it is settled the new file is neither emptied nor written.
  EXPECT_EQ(read_file(second), "stale content that must go");

  redirect_errors(nullptr);
  EXPECT_TRUE(error_stream_is_stderr());
  EXPECT_EQ(g_error_fd, 2);
  settle_error_files();
  EXPECT_EQ(read_file(second),
            "F: Opening stderr as new ERRFILE\nquorix: Warning E: Redirecting future diagnostic messages to stderr\n");
}

// What the tests below check a held ERRFILE against: it clashes when its
// name is in `clashing`.
struct Clashes {
  std::vector<std::string> clashing;
};

bool clashes_with(void* context, const char* path, int, const char** kind, std::string* name) {
  const auto& names = static_cast<Clashes*>(context)->clashing;
  if (std::find(names.begin(), names.end(), path) == names.end()) return false;
  *kind = "logfile";
  *name = path;
  return true;
}

TEST_F(Redirection, AFileHeldAndAcceptedIsEmptiedThenWrittenAndStaysTheStream) {
  std::string path = dir + "/errors.txt";
  write_file(path, "last night's messages\n");
  Clashes none;
  const ErrorFileCheck check{clashes_with, &none};
  ::testing::internal::CaptureStderr();
  redirect_errors(path.c_str(), &check);
  EXPECT_EQ(g_error_fd, 2);  // a signal before the settling reports on standard error
  warning('C', kStyleNormal, "held");
  EXPECT_EQ(read_file(path), "last night's messages\n");
  settle_error_files();
  EXPECT_EQ(g_error_fd, fileno(g_diag.stream));
  warning('C', kStyleNormal, "written");
  EXPECT_EQ(read_file(path), "quorix: Warning C: held\nquorix: Warning C: written\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            kBanner + "F: Opening " + path + " as new ERRFILE\n" +
                "quorix: Warning E: Redirecting future diagnostic messages to\n  " + path + "\n" + kHelp);
}

// The second ERRFILE is found, once every file is named, to be a logfile:
// it is left as it was, what was held for it goes to standard error, and
// the stream goes back to the first, which gets the warning.
TEST_F(Redirection, ARefusedFileStaysAsItWasAndGivesTheStreamBack) {
  std::string first = dir + "/first.txt";
  std::string log = write_file(dir + "/access.log", "a logfile\n");
  std::string made = dir + "/made.txt";
  Clashes clashing{{log, made}};
  const ErrorFileCheck check{clashes_with, &clashing};
  g_diag.line_length = 0;
  ::testing::internal::CaptureStderr();
  redirect_errors(first.c_str(), &check);
  redirect_errors(log.c_str(), &check);
  warning('C', kStyleNormal, "meant for the logfile");
  redirect_errors(made.c_str(), &check);
  warning('C', kStyleNormal, "meant for a file made for it");
  EXPECT_TRUE(std::filesystem::exists(made));
  settle_error_files();
  warning('C', kStyleNormal, "after");
  const std::string held_for_log = "F: Opening " + made + " as new ERRFILE\n" +
                                   "quorix: Warning E: Redirecting future diagnostic messages to " + made + "\n";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            kBanner + "F: Opening " + first + " as new ERRFILE\n" +
                "quorix: Warning E: Redirecting future diagnostic messages to " + first + "\n" + kHelp +
                "quorix: Warning C: meant for the logfile\n" + held_for_log +
                "quorix: Warning C: meant for a file made for it\n");
  EXPECT_EQ(read_file(log), "a logfile\n");
  EXPECT_FALSE(std::filesystem::exists(made));  // made only to be refused: gone again
  EXPECT_EQ(read_file(first), "F: Opening " + log + " as new ERRFILE\n" +
                                  "quorix: Warning E: Redirecting future diagnostic messages to " + log + "\n" +
                                  "quorix: Warning F: ERRFILE " + log + " would overwrite logfile " + log +
                                  ": ignoring it\n" + "quorix: Warning F: ERRFILE " + made +
                                  " would overwrite logfile " + made + ": ignoring it\n" +
                                  "quorix: Warning C: after\n");
}

// A fatal error before the settling settles first: a refused file is left
// alone and the message is on standard error once.
TEST_F(Redirection, AFatalErrorBeforeTheSettlingSettlesFirst) {
  std::string path = write_file(dir + "/report.html", "the report\n");
  auto held_then_fatal = [&path] {
    Clashes clashing{{path}};
    const ErrorFileCheck check{clashes_with, &clashing};
    g_diag.line_length = 0;
    g_diag.banner_shown = true;
    g_diag.help_shown = true;
    redirect_errors(path.c_str(), &check);
    fatal_error("stop");
  };
  EXPECT_EXIT(held_then_fatal(),
      ::testing::ExitedWithCode(1),
      exactly("F: Opening " + path + " as new ERRFILE\n" +
              "quorix: Warning E: Redirecting future diagnostic messages to " + path + "\n" +
              "quorix: Warning F: ERRFILE " + path + " would overwrite logfile " + path + ": ignoring it\n" +
              "quorix: Fatal error: stop: exiting\n"));
  EXPECT_EQ(read_file(path), "the report\n");
}

// Once the files are settled, an ERRFILE is checked as soon as it is given.
TEST_F(Redirection, AnErrfileAfterTheSettlingIsCheckedAtOnce) {
  settle_error_files();
  g_diag.line_length = 0;
  std::string path = write_file(dir + "/c.cache", "cache");
  Clashes clashing{{path}};
  const ErrorFileCheck check{clashes_with, &clashing};
  ::testing::internal::CaptureStderr();
  redirect_errors(path.c_str(), &check);
  EXPECT_TRUE(error_stream_is_stderr());
  std::string text = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("ERRFILE " + path + " would overwrite logfile"), std::string::npos) << text;
  EXPECT_EQ(read_file(path), "cache");
}

TEST_F(Redirection, BackToStderrWhenAlreadyThereDoesNothing) {
  ::testing::internal::CaptureStderr();
  redirect_errors(nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Redirection, FatalErrorIsRepeatedOnStderrAt78Columns) {
  std::string path = dir + "/errors.txt";
  std::string message =
      "a fatal message long enough to need wrapping at seventy-eight columns but not at two hundred";
  // The block runs in a child process, so its stream and width never touch this process's g_diag;
  // only the file on disk carries over. On stderr the first line ends at column 68, as
  // "seventy-eight" would reach 82, and that copy has neither banner nor help line.
  EXPECT_EXIT(
      {
        std::FILE* file = std::fopen(path.c_str(), "w");
        std::setvbuf(file, nullptr, _IONBF, 0);
        set_error_stream(file);
        g_diag.line_length = 200;
        fatal_error("%s", message.c_str());
      },
      ::testing::ExitedWithCode(1),
      exactly("quorix: Fatal error: a fatal message long enough to need wrapping at\n"
              "  seventy-eight columns but not at two hundred: exiting\n"));
  EXPECT_EQ(read_file(path), kBanner + "quorix: Fatal error: " + message + ": exiting\n" + kHelp);
}

}  // namespace

namespace {

// Status lines have no newline and do not trigger the banner. The second one and the warning each
// erase what is showing; the third finds nothing to erase, and neither does the repeated erase at
// the end.
TEST_F(Diagnostics, AStatusLineIsErasedBeforeAnythingElseIsWritten) {
  show_status_line("quorix: 100 lines read");
  show_status_line("quorix: 200 lines read");
  warning('F', kStyleNoHelp, "after it");
  show_status_line("quorix: 300 lines read");
  erase_status_line();
  erase_status_line();
  // Carriage return, then the terminal sequence that clears to the end of the line.
  const std::string erase = "\r\033[K";
  EXPECT_EQ(errors.text(), "quorix: 100 lines read" + erase + "quorix: 200 lines read" + erase + kBanner +
                               "quorix: Warning F: after it\n" + "quorix: 300 lines read" + erase);
  EXPECT_FALSE(g_diag.status_line_shown);
}

}  // namespace

namespace {

struct Kept {
  MessageKind kind;
  char letter;
  int number;
  std::string text;
};

void keep(void* context, MessageKind kind, char letter, int number, const char* text) {
  static_cast<std::vector<Kept>*>(context)->push_back({kind, letter, number, text});
}

// The messages of a worker, kept and then given again, come out as the
// same calls would have written them: banner and help line once, the
// wrapping, the CGI start time, column markers; hidden classes are not kept.
TEST_F(Diagnostics, KeptMessagesReplayAsTheyWouldHaveBeenWritten) {
  auto messages = [] {
    warning('C', kStyleNoHelp, "a warning long enough to be wrapped at the message line width, %s",
            "which is seventy-eight columns");
    warning('C', kStyleContinuation, "its continuation");
    debug_message('C', "%s", "a corrupt line");
    debug_column_marker('C', 5);
    warning('M', kStyleNormal, "shown");
    debug_message('E', "hidden");
    debug_column_marker('E', 2);
  };
  auto as_at_start = [] {
    g_diag.banner_shown = false;
    g_diag.help_shown = false;
  };
  for (uint8_t cgi : {0, 1}) {
    g_diag.cgi = cgi;
    as_at_start();
    std::string before = errors.text();
    messages();
    std::string written = errors.text().substr(before.size());

    as_at_start();
    std::vector<Kept> kept;
    MessageCapture capture{keep, &kept};
    capture_messages(&capture);
    messages();
    capture_messages(nullptr);
    before = errors.text();
    EXPECT_EQ(kept.size(), 5u);
    for (const Kept& k : kept) replay_message(k.kind, k.letter, k.number, k.text.c_str());
    EXPECT_EQ(errors.text().substr(before.size()), written) << "cgi " << int(cgi);
  }
}

}  // namespace

namespace {

// The status line never reaches a terminal's last column, so it never
// wraps (the erasing reaches its own row only), and nothing in it moves
// the cursor or may be drawn wide.
TEST(FittedStatusLine, IsCutShortOfTheLastColumnAndPrintable) {
  const std::string eighty_three(83, 'x');
  const struct {
    std::string text;
    int columns;
    std::string shown;
  } cases[] = {
      {eighty_three, 80, std::string(79, 'x')},
      {eighty_three, 0, std::string(79, 'x')},
      {eighty_three, 120, eighty_three},
      {"./vantrel: 16,384 lines read", 20, "./vantrel: 16,384 l"},
      {"abc", 4, "abc"},
      {"abcd", 4, "abc"},
      {"abc", 1, ""},
      {"a\nb\rc\033[2Jd\x7f\xc3\xa9", 80, "a?b?c?[2Jd???"},
  };
  for (const auto& c : cases) EXPECT_EQ(fitted_status_line(c.text.c_str(), c.columns), c.shown) << c.text;
}

}  // namespace

namespace {

// A stream that keeps each write it is handed apart, unbuffered as the
// error streams are: what one message costs in writes, and where another
// writer's text could land between them.
class WriteLog {
 public:
  WriteLog() {
    cookie_io_functions_t io{};
    io.write = [](void* self, const char* text, std::size_t size) -> ssize_t {
      static_cast<WriteLog*>(self)->writes.emplace_back(text, size);
      return static_cast<ssize_t>(size);
    };
    stream_ = fopencookie(this, "w", io);
    std::setvbuf(stream_, nullptr, _IONBF, 0);
  }
  ~WriteLog() { std::fclose(stream_); }
  std::FILE* stream() { return stream_; }
  std::vector<std::string> writes;

 private:
  std::FILE* stream_;
};

// Each message goes out whole in one write, its banner, wrapped lines
// and help line with it; even a message longer than the room it is
// gathered in keeps its text.
TEST_F(Diagnostics, EachMessageIsOneWrite) {
  WriteLog log;
  set_error_stream(log.stream());
  g_diag.line_length = 20;
  std::snprintf(g_diag.start_time_text, sizeof g_diag.start_time_text, "Tue Dec 22 02:41:08 2026");
  const std::string start = "[Tue Dec 22 02:41:08 2026] ";
  warning('C', kStyleNormal, "aaaa bbbb cccc dddd\neeee ffff");
  warning('C', kStyleContinuation, "more");
  debug_message('C', "a corrupt line");
  debug_column_marker('C', 12);
  g_diag.cgi = 1;
  debug_message('F', "Opening %s", "a.log");
  show_status_line("quorix: 100 lines read");
  g_diag.line_length = 0;
  warning('F', kStyleNoHelp, "after the line");
  const std::string long_name(9000, 'n');
  g_diag.program_name = long_name.c_str();
  g_diag.banner_shown = false;
  show_banner(error_stream());
  std::string last;
  for (std::size_t i = 8; i < log.writes.size(); ++i) last += log.writes[i];
  log.writes.resize(std::min<std::size_t>(log.writes.size(), 8));
  set_error_stream(nullptr);
  g_diag.program_name = "quorix";

  const std::vector<std::string> expected = {
      kBanner + "quorix: Warning C: \n  aaaa bbbb cccc dddd\n  eeee ffff\n" + kHelp,
      "quorix: ...cont..: \n  more\n",
      "C: a corrupt line\n",
      "C:             *\n",
      start + "quorix: Debug F: Opening a.log\n",
      "quorix: 100 lines read",
      "\r\033[K",
      start + "quorix: Warning F: after the line\n",
  };
  EXPECT_EQ(log.writes, expected);
  EXPECT_EQ(last, start + long_name + kBanner.substr(std::strlen("quorix")));
}

// The fatal message is one write on the error stream and one on standard
// error, where it is repeated.
TEST_F(Diagnostics, AFatalErrorIsOneWriteWhereverItGoes) {
  EXPECT_EXIT(
      {
        g_diag.line_length = 40;
        // The stream's writes go to standard error, each closed by '|'.
        cookie_io_functions_t io{};
        io.write = [](void*, const char* text, std::size_t size) -> ssize_t {
          std::string shown = std::string(text, size) + "|";
          return write(STDERR_FILENO, shown.data(), shown.size()) > 0 ? static_cast<ssize_t>(size) : -1;
        };
        std::FILE* shown = fopencookie(nullptr, "w", io);
        std::setvbuf(shown, nullptr, _IONBF, 0);
        set_error_stream(shown);
        fatal_error("%s", "the end of everything that was");
      },
      ::testing::ExitedWithCode(1),
      exactly(kBanner + "quorix: Fatal error: the end of\n  everything that was: exiting\n" + kHelp + "|" +
              "quorix: Fatal error: the end of everything that was: exiting\n"));
}

}  // namespace
