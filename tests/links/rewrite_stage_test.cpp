#include "links/rewrite_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "base/diagnostics.h"
#include "links/link_tally.h"
#include "records/run_values.h"
#include "report_text.h"
#include "test_support.h"

namespace {

using ::testing::ExitedWithCode;

// ----- the passes over a real OUTFILE -----

Settings& rewrite_settings(const std::string& outfile) {
  // Gives settings that pass the start-up checks, for a test to spoil one at a time. Language 6 is
  // accepted as English.
  Settings& s = fresh_settings();
  s.rep.output = kOutputHtml;
  s.rep.language = 6;
  s.rep.langfile = nullptr;
  s.rep.report_on[kSearchQueryReport] = 1;
  s.rep.report_on[kFailureReport] = 1;
  // The settings keep a pointer into the caller's string, not a copy, so that string must outlive
  // their use.
  s.rep.outfile = const_cast<char*>(outfile.c_str());
  s.baseurl = nullptr;
  return s;
}

// Sorted because a directory is listed in no fixed order. The tests compare the whole listing, so
// a temporary file left behind shows up as an extra name.
std::vector<std::string> dir_entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The whole rewrite as a run makes it: the new report made, then put in
// place.
void rewrite(Settings& s) {
  rewrite_pass(s);
  replace_report(s);
}

// Holds one item with an old link, one without, and a failure, so a single run covers replacing,
// leaving and adding links in both lists.
const std::string kReport = "<html>\n" + search_section("  12: <a href=\"/old\">cheap flights</a>\n   3: hotels\n") +
                            fail_section("   7: /missing.html\n") + "</html>\n";

class PassesTest : public ReportScanTest {
 protected:
  void SetUp() override {
    // The override hides the base class's SetUp, so it must be called here for the maps to start
    // empty.
    ReportScanTest::SetUp();
    dir_ = scratch_dir();
    report_ = write_file(dir_ + "/report.html", kReport);
  }
  std::string dir_;
  // A member rather than a local, because the settings point into it for the whole test.
  std::string report_;
};

TEST_F(PassesTest, RunLinksItemsWithBaseUrlOnSearchTargetsOnly) {
  Settings& s = rewrite_settings(report_);
  std::string baseurl = "http://www.example.com";
  s.baseurl = baseurl.data();
  ::chmod(report_.c_str(), 0640);
  check_preconditions(s);
  collect_pass(s);
  EXPECT_EQ(keys_of(SearchAssoc), (std::vector<std::string>{"cheap flights", "hotels"}));
  EXPECT_EQ(keys_of(FailAssoc), std::vector<std::string>{"/missing.html"});
  count_pair(SearchAssoc, "cheap flights", "/fares.html", 1);
  count_pair(FailAssoc, "/missing.html", "http://other.org/links.html", 1);
  count_pair(FailAssoc, "/not-listed.html", "http://other.org/", 1);
  rewrite(s);
  EXPECT_EQ(read_file(report_),
            "<html>\n" +
                search_section("  12: <a href=\"http://www.example.com/fares.html\">cheap flights</a>\n   3: hotels\n") +
                fail_section("   7: <a href=\"http://other.org/links.html\">/missing.html</a>\n") + "</html>\n");
  struct stat status;
  ASSERT_EQ(::stat(report_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(dir_entries(dir_), std::vector<std::string>{"report.html"});
}

TEST_F(PassesTest, WithoutCountsEveryItemIsWrittenUnlinked) {
  Settings& s = rewrite_settings(report_);
  collect_pass(s);
  rewrite(s);
  EXPECT_EQ(read_file(report_), "<html>\n" + search_section("  12: cheap flights\n   3: hotels\n") +
                                    fail_section("   7: /missing.html\n") + "</html>\n");
}

TEST_F(PassesTest, CollectStartsFromEmptyMaps) {
  // Without the clearing in the collect pass, this key would appear next to the two from the
  // report.
  assoc_add_key(SearchAssoc, "left over");
  collect_pass(rewrite_settings(report_));
  EXPECT_EQ(keys_of(SearchAssoc), (std::vector<std::string>{"cheap flights", "hotels"}));
}

// A read that fails is no end of the report: the items after it would go
// uncollected and the rewrite would take their links off. The first read
// of /proc/self/mem (at the unmapped address 0) fails with EIO.
TEST_F(PassesTest, AReportThatCannotBeReadToItsEndEndsTheRun) {
  const std::string unreadable = "/proc/self/mem";
  Settings& s = rewrite_settings(unreadable);
  EXPECT_EXIT(
      {
        g_diag.line_length = 0;
        collect_pass(s);
      },
      ExitedWithCode(1),
      literally("Fatal error: Output file /proc/self/mem cannot be read: Input/output error: "
                "cannot update its links: exiting"));
}

TEST_F(PassesTest, ASymbolicLinkStaysAndItsFileIsRewritten) {
  std::filesystem::create_directory(dir_ + "/real");
  std::filesystem::rename(report_, dir_ + "/real/report.html");
  std::filesystem::create_symlink("real/report.html", report_);
  Settings& s = rewrite_settings(report_);
  collect_pass(s);
  rewrite(s);
  EXPECT_TRUE(std::filesystem::is_symlink(report_));
  EXPECT_EQ(read_file(dir_ + "/real/report.html"), "<html>\n" + search_section("  12: cheap flights\n   3: hotels\n") +
                                                       fail_section("   7: /missing.html\n") + "</html>\n");
  EXPECT_EQ(dir_entries(dir_ + "/real"), std::vector<std::string>{"report.html"});
}

TEST_F(PassesTest, ReportWithoutListsIsWrittenBackUnchanged) {
  const std::string plain = "<html>\r\n<body>no lists here\r\n</body></html>";
  write_file(report_, plain);
  Settings& s = rewrite_settings(report_);
  collect_pass(s);
  EXPECT_TRUE(SearchAssoc.empty());
  rewrite(s);
  EXPECT_EQ(read_file(report_), plain + "\r\n");
}

// Writes `text` over the report in place, padded to the report's size, and
// puts its modification time back: only the change time tells.
void rewrite_unseen(const std::string& report, std::string text) {
  struct stat before;
  ASSERT_EQ(::stat(report.c_str(), &before), 0);
  ASSERT_LE(text.size(), static_cast<std::size_t>(before.st_size));
  // Past the grain of the filesystem's clock (a scheduler tick on some
  // kernels), as a rewrite after a run's reading is.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  text.resize(static_cast<std::size_t>(before.st_size), '\n');
  write_file(report, text);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, report.c_str(), times, 0), 0);
}

// A rewrite in place that kept the report's size and put its modification
// time back (cp -p, rsync -t --inplace) is seen by the change time, which
// no process can put back: the newer text stays.
TEST_F(PassesTest, ASameSizeRewriteThatKeptItsTimeIsSeen) {
  std::string broken = "<a NAME=\"searchq\">\n<p>no header\n";
  Settings& s = rewrite_settings(report_);
  collect_pass(s);
  rewrite_unseen(report_, broken);
  broken = read_file(report_);
  EXPECT_EXIT(
      {
        g_diag.line_length = 0;
        rewrite_pass(s);
      },
      ExitedWithCode(1),
      literally("Fatal error: Output file " + report_ + " changed while it was being updated: not rewriting it"));
  EXPECT_EQ(read_file(report_), broken);
  EXPECT_EQ(dir_entries(dir_), std::vector<std::string>{"report.html"});
}

// Root passes every permission check, so the refusals are tried as nobody.
void drop_privileges() {
  if (::geteuid() != 0) return;
  // The group goes first: once the user is no longer root, the process may not change its group.
  // Status 3 differs from the expected 1, so a failed drop fails the test.
  if (::setegid(65534) != 0 || ::seteuid(65534) != 0) std::_Exit(3);
}

TEST_F(PassesTest, ReportThatCannotBeReplacedStaysAsItWas) {
  const struct {
    const char* name;
    void (*setup)(const std::string& dir, const std::string& report);
    const char* reason;
  } cases[] = {
      {"read-only directory",
       [](const std::string& dir, const std::string& report) {
         ::chmod(report.c_str(), 0666);
         ::chmod(dir.c_str(), 0555);
       },
       "Permission denied"},
      {"write-protected report",
       [](const std::string& dir, const std::string& report) {
         ::chmod(report.c_str(), 0444);
         ::chmod(dir.c_str(), 0777);
       },
       "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(report_, kReport);
    ::chmod(dir_.c_str(), 0755);
    // A change of mode is a change of the report: made before it is read.
    c.setup(dir_, report_);
    Settings& s = rewrite_settings(report_);
    collect_pass(s);
    EXPECT_EXIT(
        {
          g_diag.line_length = 0;
          drop_privileges();
          rewrite_pass(s);
        },
        ExitedWithCode(1),
        literally("Fatal error: Failed to write output file " + report_ + ": " + c.reason + ": exiting"));
    ::chmod(dir_.c_str(), 0755);
    EXPECT_EQ(read_file(report_), kReport);
    EXPECT_EQ(dir_entries(dir_), std::vector<std::string>{"report.html"});
  }
}

// Only root may give a file away; the new report keeps the old one's owner
// and group, and a second hard link keeps the old text (the report is
// replaced, not written through).
TEST_F(PassesTest, ReplacedReportKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give the new report another owner";
  ASSERT_EQ(::chown(report_.c_str(), 65534, 65534), 0);
  ::chmod(report_.c_str(), 02640);
  const std::string second = dir_ + "/second-link.html";
  ASSERT_EQ(::link(report_.c_str(), second.c_str()), 0);
  Settings& s = rewrite_settings(report_);
  collect_pass(s);
  rewrite(s);
  struct stat status;
  ASSERT_EQ(::stat(report_.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
  EXPECT_EQ(status.st_mode & 07777, 02640u);
  EXPECT_EQ(status.st_nlink, 1u);
  EXPECT_NE(read_file(report_), kReport);
  EXPECT_EQ(read_file(second), kReport);
}

// A full disk, simulated by a file-size limit below the new report's size:
// the write fails with its error and the old report stays whole.
TEST_F(PassesTest, FailedWriteLeavesTheOldReport) {
  // The padding alone is 65536 bytes, four times the limit of 16384, so the new report cannot fit.
  std::string big = kReport + std::string(64 * 1024, '\n');
  write_file(report_, big);
  Settings& s = rewrite_settings(report_);
  collect_pass(s);
  // By default SIGXFSZ kills the process; when it is ignored, the write fails with an error that
  // can be reported. The limit is set in the child, so the parent can still write files.
  EXPECT_EXIT(
      {
        g_diag.line_length = 0;
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = 16 * 1024;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
        rewrite_pass(s);
      },
      ExitedWithCode(1), literally("Failed to write output file " + report_ + ": File too large: exiting"));
  EXPECT_EQ(read_file(report_), big);
  EXPECT_EQ(dir_entries(dir_), std::vector<std::string>{"report.html"});
}

// Between the collect pass and the rewrite another process (the analyser's
// next run, say) writes the report: the newer report must stay as it is,
// not be overwritten by lists rewritten from the old one.
TEST_F(PassesTest, ReportChangedAfterTheCollectPassIsNotRewritten) {
  const std::string newer = "<html>\n" + search_section("  40: newer term\n") + "</html>\n";
  const struct {
    const char* name;
    void (*change)(const std::string& dir, const std::string& report, const std::string& newer);
  } cases[] = {
      {"replaced by a rename",
       [](const std::string& dir, const std::string& report, const std::string& text) {
         // The rename puts a different file under the same name.
         write_file(dir + "/next.html", text);
         std::filesystem::rename(dir + "/next.html", report);
       }},
      {"rewritten in place",
       [](const std::string&, const std::string& report, const std::string& text) { write_file(report, text); }},
      {"same size, newer time",
       [](const std::string&, const std::string& report, const std::string&) {
         std::string same = read_file(report);
         // Changing one letter keeps the size, so only the modification time can give this case
         // away.
         same[same.find("hotels")] = 'H';
         write_file(report, same);
         // The access time is left alone, and the modification time is moved 60 seconds ahead so
         // that it differs even when both writes fall within one tick of the clock.
         const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 60, 0}};
         ::utimensat(AT_FDCWD, report.c_str(), times, 0);
       }},
      {"removed",
       [](const std::string&, const std::string& report, const std::string&) { ::unlink(report.c_str()); }},
      {"a FIFO in its place",
       [](const std::string&, const std::string& report, const std::string&) {
         ::unlink(report.c_str());
         ::mkfifo(report.c_str(), 0644);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(report_.c_str());
    // The name is removed first because the case before may have left a FIFO there, and opening
    // that for writing would wait for a reader.
    write_file(report_, kReport);
    Settings& s = rewrite_settings(report_);
    collect_pass(s);
    c.change(dir_, report_, newer);
    // Asks about the name itself without opening it. The contents are then read for a regular file
    // only, since reading a FIFO would block.
    const bool present = std::filesystem::exists(std::filesystem::symlink_status(report_));
    const std::string after = present && std::filesystem::is_regular_file(report_) ? read_file(report_) : "";
    EXPECT_EXIT(
        {
          g_diag.line_length = 0;
          rewrite_pass(s);
        },
        ExitedWithCode(1),
        literally("Fatal error: Output file " + report_ +
                  " changed while it was being updated: not rewriting it: exiting"));
    if (std::filesystem::is_regular_file(report_)) {
      EXPECT_EQ(read_file(report_), after);
    }
    // A removed report must not be created again, and in the other cases there must be nothing
    // beside it.
    EXPECT_EQ(dir_entries(dir_), present ? std::vector<std::string>{"report.html"} : std::vector<std::string>{});
  }
}

// The collect pass locks the report until its replacement: a second run on
// it, here a child of this one, fails at once instead of undoing the
// first run's rewrite or having its own undone.
TEST_F(PassesTest, ASecondRunOnTheReportFailsAtOnce) {
  Settings& s = rewrite_settings(report_);
  collect_pass(s);
  EXPECT_EXIT(
      {
        g_diag.line_length = 0;
        collect_pass(s);
      },
      ExitedWithCode(1),
      literally("Fatal error: Output file " + report_ + " is being updated by another run: exiting"));
  rewrite(s);
  EXPECT_EQ(dir_entries(dir_), std::vector<std::string>{"report.html"});
}

// A dry run tries the lock as a run takes it, and lets it go at once: a
// run on the report at that moment refuses it as it would refuse a run.
TEST_F(PassesTest, ADryRunTriesTheLockAndLetsItGo) {
  Settings& s = rewrite_settings(report_);
  g_run.dry_run = true;
  collect_pass(s);
  int other = ::open(report_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the dry run still holds the lock";
  EXPECT_EXIT(
      {
        g_diag.line_length = 0;
        collect_pass(s);
      },
      ExitedWithCode(1),
      literally("Fatal error: Output file " + report_ + " is being updated by another run: exiting"));
  ::close(other);
}

// A lock that cannot be had for want of a descriptor would leave the run
// unguarded: it stops at once, saying why, with the report untouched.
TEST_F(PassesTest, ALockWithoutADescriptorIsFatal) {
  Settings& s = rewrite_settings(report_);
  auto leave_one_descriptor = [] {
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = 64;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(3);
    int last = -1;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) last = fd;
    ::close(last);
  };
  EXPECT_EXIT(
      {
        g_diag.line_length = 0;
        // A dry pass lets go of any lock an earlier test's pass left held,
        // whose descriptor the lock would otherwise take again.
        g_run.dry_run = true;
        collect_pass(s);
        g_run.dry_run = false;
        leave_one_descriptor();
        collect_pass(s);
      },
      ExitedWithCode(1),
      literally("Fatal error: Output file " + report_ +
                " cannot be locked: Too many open files: cannot update its links: exiting"));
  EXPECT_EQ(read_file(report_), kReport);
}

// A run killed between naming its new report and the rename leaves the new
// file beside the report under a name of the replacement's pattern; the
// next run that takes the lock removes it. A file that some replacement
// still holds (another run's, on another report of the directory) stays,
// so does another name of the report, and anything not of the pattern,
// whatever a dry run does.
TEST_F(PassesTest, WhatAKilledRunLeftIsRemovedByTheNextToTakeTheLock) {
  write_file(dir_ + "/.vantrel-AbC123", "a new report, never renamed");
  const std::string held = write_file(dir_ + "/.vantrel-Held01", "another run's new report");
  int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  write_file(dir_ + "/.vantrel-short", "");
  write_file(dir_ + "/.vantrel-toolong", "");
  write_file(dir_ + "/.vantrel-ab_123", "");
  write_file(dir_ + "/mine.vantrel-abcdef", "");
  std::filesystem::create_directory(dir_ + "/.vantrel-Dir123");
  std::filesystem::create_symlink("report.html", dir_ + "/.vantrel-Lnk123");
  ASSERT_EQ(::link(report_.c_str(), (dir_ + "/.vantrel-Rep123").c_str()), 0);  // the report's own second name
  std::vector<std::string> all = dir_entries(dir_);

  Settings& dry = rewrite_settings(report_);
  g_run.dry_run = true;
  collect_pass(dry);
  EXPECT_EQ(dir_entries(dir_), all);

  Settings& s = rewrite_settings(report_);
  collect_pass(s);
  all.erase(std::find(all.begin(), all.end(), ".vantrel-AbC123"));
  EXPECT_EQ(dir_entries(dir_), all);
  EXPECT_EQ(read_file(report_), kReport);
  ::close(holder);
}

// A run whose new report would be the old one byte for byte leaves the
// file alone: the same inode, the same times, no new file beside it, and
// the summary says so. One that changes a byte replaces it.
TEST_F(PassesTest, AReportThatWouldNotChangeIsLeftAlone) {
  const struct {
    const char* name;
    const char* target;  // where "cheap flights" is counted to land
    bool unchanged;
  } cases[] = {
      {"the same link again", "/old", true},
      {"another link", "/new", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(report_, kReport);
    const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, report_.c_str(), long_ago, 0), 0);
    struct stat before;
    ASSERT_EQ(::stat(report_.c_str(), &before), 0);
    Settings& s = rewrite_settings(report_);
    collect_pass(s);
    count_pair(SearchAssoc, "cheap flights", c.target, 1);
    rewrite(s);
    struct stat after;
    ASSERT_EQ(::stat(report_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino, c.unchanged);
    EXPECT_EQ(after.st_mtim.tv_sec == before.st_mtim.tv_sec, c.unchanged);
    EXPECT_EQ(read_file(report_) == kReport, c.unchanged);
    EXPECT_EQ(dir_entries(dir_), std::vector<std::string>{"report.html"});
    if (c.unchanged) {
      EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
      EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    }
    EXPECT_EQ(summary_line(3, 0.5).rfind("unchanged: linked 1 of 2 search terms", 0) == 0, c.unchanged)
        << summary_line(3, 0.5);
  }
}

// A dry run fails where the run would, at the step where it would: here the
// report may not be written, which matters only when it would change.
TEST_F(PassesTest, ADryRunFailsWhereTheRewriteWould) {
  ::chmod(report_.c_str(), 0444);
  ::chmod(dir_.c_str(), 0777);
  for (const char* target : {"/old", "/new"}) {
    SCOPED_TRACE(target);
    Settings& s = rewrite_settings(report_);
    g_run.dry_run = true;
    collect_pass(s);
    count_pair(SearchAssoc, "cheap flights", target, 1);
    auto dry_rewrite = [&s] {
      g_diag.line_length = 0;
      drop_privileges();
      std::FILE* silenced = std::freopen("/dev/null", "w", stdout);
      (void)silenced;
      rewrite(s);
      std::_Exit(0);
    };
    if (std::string(target) == "/old") {
      EXPECT_EXIT(dry_rewrite(), ExitedWithCode(0), "");
    } else {
      EXPECT_EXIT(dry_rewrite(), ExitedWithCode(1),
                  literally("Fatal error: Failed to write output file " + report_ + ": Permission denied: exiting"));
    }
  }
  ::chmod(dir_.c_str(), 0755);
  EXPECT_EQ(read_file(report_), kReport);
  EXPECT_EQ(dir_entries(dir_), std::vector<std::string>{"report.html"});
}

TEST_F(PassesTest, DirectoryAsReportIsRefused) {
  // No collect pass comes first, so it is the rewrite itself that meets the directory.
  Settings& s = rewrite_settings(dir_);
  EXPECT_EXIT(
      {
        g_diag.line_length = 0;
        rewrite_pass(s);
      },
      ExitedWithCode(1), literally("Failed to write output file " + dir_ + ": Is a directory: exiting"));
}

// ----- start-up -----

TEST(NarrowSettings, KeepsOnlySearchQueryAndFailure) {
  Settings s{};
  for (auto& on : s.rep.report_on) on = 1;
  // Failure starts switched off to show that narrowing turns other reports off but does not turn
  // this one on.
  s.rep.report_on[kFailureReport] = 0;
  s.rep.lastseven = 1;
  s.rep.runtime = s.rep.gotos = s.rep.reportspan = s.rep.descriptions = 1;
  g_run.dns_level = 2;
  narrow_settings(s);
  for (int id = 0; id < kReportCount; ++id) EXPECT_EQ(s.rep.report_on[id], id == kSearchQueryReport) << id;
  EXPECT_EQ(s.rep.lastseven, 1);
  // All four began at 1, so a single one left on would make the sum non-zero.
  EXPECT_EQ(s.rep.runtime + s.rep.gotos + s.rep.reportspan + s.rep.descriptions, 0);
  EXPECT_EQ(g_run.dns_level, 0);
}

TEST(CheckPreconditions, FirstFailingConditionIsFatal) {
  const std::string report = write_file(scratch_dir() + "/report.html", kReport);
  const struct {
    const char* name;
    void (*spoil)(Settings&);
    std::string message;
  } cases[] = {
      {"not HTML, not English",
       [](Settings& s) {
         s.rep.output = kOutputAscii;
         s.rep.language = 7;
       },
       "OUTPUT type must be HTML for its URLs to be updated"},
      {"other language", [](Settings& s) { s.rep.language = 7; }, "LANGUAGE must be ENGLISH and not in a custom file."},
      {"custom language file", [](Settings& s) { s.rep.langfile = const_cast<char*>("lang/ukh.lng"); },
       "LANGUAGE must be ENGLISH and not in a custom file."},
      {"neither report",
       [](Settings& s) {
         s.rep.report_on[kSearchQueryReport] = 0;
         s.rep.report_on[kFailureReport] = 0;
         s.rep.outfile = nullptr;
       },
       "Either SEARCHQUERY or FAILURE reports must be turned on; otherwise nothing to update"},
      {"no OUTFILE", [](Settings& s) { s.rep.outfile = nullptr; },
       "An OUTPUT file has not been specified: cannot update its links"},
      {"empty OUTFILE", [](Settings& s) { s.rep.outfile = const_cast<char*>(""); },
       "An OUTPUT file has not been specified: cannot update its links"},
      {"missing OUTFILE", [](Settings& s) { s.rep.outfile = const_cast<char*>("/nonexistent/report.html"); },
       "Output file /nonexistent/report.html does not exist: cannot update its links"},
      {"OUTFILE a directory", [](Settings& s) { s.rep.outfile = const_cast<char*>("/"); },
       "Output file / cannot be read: Is a directory: cannot update its links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings& s = rewrite_settings(report);
    c.spoil(s);
    EXPECT_EXIT(
        {
          g_diag.line_length = 0;
          check_preconditions(s);
        },
        ExitedWithCode(1), literally("Fatal error: " + c.message + ": exiting\n"));
  }
  Settings& s = rewrite_settings(report);
  s.rep.report_on[kSearchQueryReport] = 0;
  check_preconditions(s);  // returns: one report is enough
}

// Only a report that is not there "does not exist"; one that is there but
// cannot be read, or cannot be reached for another reason, says why. Tried
// as nobody, since root reads any file.
TEST(CheckPreconditions, AReportThatCannotBeReadSaysWhy) {
  const std::string dir = scratch_dir();
  ::chmod(dir.c_str(), 0755);
  const std::string unreadable = write_file(dir + "/unreadable.html", kReport);
  ::chmod(unreadable.c_str(), 0);
  std::filesystem::create_directory(dir + "/closed");
  write_file(dir + "/closed/report.html", kReport);
  ::chmod((dir + "/closed").c_str(), 0);
  std::filesystem::create_symlink("loop.html", dir + "/loop.html");
  std::filesystem::create_symlink("nowhere.html", dir + "/dangling.html");
  const std::string file = write_file(dir + "/file", "");
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {unreadable, "Output file " + unreadable + " cannot be read: Permission denied"},
      {dir + "/closed/report.html", "Output file " + dir + "/closed/report.html cannot be read: Permission denied"},
      {dir + "/loop.html", "Output file " + dir + "/loop.html cannot be read: Too many levels of symbolic links"},
      {file + "/report.html", "Output file " + file + "/report.html cannot be read: Not a directory"},
      {dir, "Output file " + dir + " cannot be read: Is a directory"},
      {dir + "/dangling.html", "Output file " + dir + "/dangling.html does not exist"},
      {dir + "/missing.html", "Output file " + dir + "/missing.html does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings& s = rewrite_settings(c.name);
    EXPECT_EXIT(
        {
          g_diag.line_length = 0;
          drop_privileges();
          check_preconditions(s);
        },
        ExitedWithCode(1), literally("Fatal error: " + c.message + ": cannot update its links: exiting\n"));
  }
  ::chmod((dir + "/closed").c_str(), 0755);
}

// The rewrite makes its new file beside the report: a directory that takes
// none fails the run before any logfile is read.
// A dry run is refused as the real run is, and leaves nothing behind.
TEST(CheckPreconditions, ADirectoryThatTakesNoFileIsRefusedAtOnce) {
  const std::string dir = scratch_dir();
  const std::string report = write_file(dir + "/report.html", kReport);
  ::chmod(dir.c_str(), 0555);
  for (bool dry_run : {false, true}) {
    SCOPED_TRACE(dry_run ? "dry run" : "run");
    Settings& s = rewrite_settings(report);
    g_run.dry_run = dry_run;
    EXPECT_EXIT(
        {
          g_diag.line_length = 0;
          drop_privileges();
          check_preconditions(s);
        },
        ExitedWithCode(1),
        literally("Fatal error: Cannot create files in " + dir + ", the directory of output file " + report +
                  ": Permission denied: exiting"));
  }
  ::chmod(dir.c_str(), 0755);
  EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"report.html"});
}

// A FIFO would block the open until some writer came; none of these is a
// report, and each is refused at once.
TEST(CheckPreconditions, FifoDeviceOrSocketIsNotARegularFile) {
  const std::string dir = scratch_dir();
  const std::string fifo = dir + "/fifo.html";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string socket_path = dir + "/socket.html";
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  // Binding is what creates the socket's name on disk; nothing has to listen on it.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The link is followed to the FIFO, but the message gives the name as it was set.
  const std::string link_to_fifo = dir + "/link.html";
  std::filesystem::create_symlink(fifo, link_to_fifo);
  for (const std::string& name : {fifo, std::string("/dev/null"), socket_path, link_to_fifo}) {
    SCOPED_TRACE(name);
    Settings& s = rewrite_settings(name);
    EXPECT_EXIT(
        {
          g_diag.line_length = 0;
          check_preconditions(s);
        },
        ExitedWithCode(1),
        literally("Fatal error: Output file " + name + " is not a regular file: cannot update its links: exiting\n"));
  }
  ::close(sock);
}

// A bare OUTFILE is looked for beside the program, where the collect pass
// will read it after finalisation, not in the current directory.
TEST(CheckPreconditions, BareOutfileIsLookedForBesideTheProgram) {
  const std::string program_dir = scratch_dir();
  const std::string work_dir = scratch_dir();
  // No file is created under this name; what matters is the directory it lies in.
  const std::string program = program_dir + "/vantrel";
  // The current directory belongs to the whole process, so it is saved here and put back at the
  // end for later tests.
  const std::filesystem::path old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(work_dir);
  // Each file exists in one of the two directories only, so success or failure tells which one was
  // searched.
  write_file(work_dir + "/cwd-only.html", kReport);
  write_file(program_dir + "/beside.html", kReport);

  Settings& s = rewrite_settings("beside.html");
  // The call above was given a temporary string that is gone by now, so the setting is pointed at
  // one that lives to the end of the test.
  std::string beside = "beside.html";
  s.rep.outfile = beside.data();
  g_diag.program_name = program.c_str();
  check_preconditions(s);

  std::string cwd_only = "cwd-only.html";
  s.rep.outfile = cwd_only.data();
  EXPECT_EXIT(
      {
        g_diag.line_length = 0;
        check_preconditions(s);
      },
      ExitedWithCode(1),
      literally("Output file " + program_dir + "/cwd-only.html does not exist: cannot update its links"));

  std::string stdout_name = "STDOUT";
  s.rep.outfile = stdout_name.data();
  write_file(work_dir + "/STDOUT", kReport);
  check_preconditions(s);  // no special meaning: a file of that name here

  // The name pointed into a local string, so it is replaced before that string goes out of scope.
  g_diag.program_name = "quorix";
  std::filesystem::current_path(old_cwd);
}

}  // namespace
