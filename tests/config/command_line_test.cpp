#include "config/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "records/run_values.h"
#include "test_support.h"

namespace {

// Runs read_command_line on `args` (the program path first) with the
// program placed in a scratch directory holding `default_config` as quorix.cfg.
struct CommandLineRun {
  explicit CommandLineRun(const std::string& default_config = "") : dir(scratch_dir()) {
    if (!default_config.empty()) write_file(dir + "/quorix.cfg", default_config);
    program = dir + "/vantrel";
  }

  // Can be called again on the same object, as each call starts from fresh settings and rebuilds
  // the arguments. The program path is put in front here, so callers pass the options alone.
  Settings& run(std::vector<std::string> args) {
    Settings& s = fresh_settings();
    // This points into the program member, so the object must live as long as messages may still
    // use the name.
    g_diag.program_name = program.c_str();
    set_owned_string(&g_diag.warning_classes, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    g_diag.line_length = 0;  // unwrapped, so messages can be searched whole
    args.insert(args.begin(), program);
    // The pointers in argv lead into these strings, so storage is filled completely first; a
    // string moved later could leave its pointer behind.
    storage = args;
    argv.clear();
    for (std::string& a : storage) argv.push_back(a.data());
    read_command_line(s, static_cast<int>(argv.size()), argv.data());
    return s;
  }

  std::string dir;
  std::string program;
  std::vector<std::string> storage;
  std::vector<char*> argv;
};

std::vector<std::string> logfile_names(const Settings& s) {
  std::vector<std::string> names;
  for (const LogfileEntry* e = s.logfiles; e != nullptr; e = e->next) names.push_back(e->name);
  return names;
}

}  // namespace

struct ReportOptionCase {
  const char* arg;
  ReportId report;
  bool on;
  uint8_t sortby;      // expected SORTBY
  double floor_value;  // expected FLOOR
  uint8_t floor_criterion;
  const char* errors;  // after the banner and the help line
};

TEST(CommandLine, ReportOptionsWithSortAndFloor) {
  const int host = generic_index(kHostReport);
  // +S-20r leaves the sort alone and sets the floor to -20 by requests. +Sb-20 names no unit for
  // the floor, which then follows the sort and counts bytes, but in +Sa10 the alphabetical sort
  // offers no unit and requests are used. A refused option such as +S10 still turns the report on
  // and keeps the sort and floor it had. With a minus sign the letters after S are ignored.
  const ReportOptionCase cases[] = {
      {"+S", kHostReport, true, kSortAlphabetical, -50, kSortRequests, ""},
      {"+Sb", kHostReport, true, kSortBytes, -50, kSortRequests, ""},
      {"+S-20r", kHostReport, true, kSortAlphabetical, -20, kSortRequests, ""},
      {"+Sb-20", kHostReport, true, kSortBytes, -20, kSortBytes, ""},
      {"+Sa10", kHostReport, true, kSortAlphabetical, 10, kSortRequests, ""},
      {"+S10", kHostReport, true, kSortAlphabetical, -50, kSortRequests,
       "No sort method or floor given in command line option +S10"},
      {"+Sw", kHostReport, true, kSortAlphabetical, -50, kSortRequests,
       "Unknown sort method in command line option +Sw"},
      {"-Sb", kHostReport, false, kSortAlphabetical, -50, kSortRequests,
       "Command line argument -Sb too long: ignoring end of it"},
  };
  for (const ReportOptionCase& c : cases) {
    SCOPED_TRACE(c.arg);
    CommandLineRun run;
    CapturedErrors errors;
    Settings& s = run.run({c.arg});
    EXPECT_EQ(s.rep.report_on[c.report], c.on);
    EXPECT_EQ(s.rep.sortby[host], c.sortby);
    EXPECT_DOUBLE_EQ(s.rep.floor[host].value, c.floor_value);
    EXPECT_EQ(s.rep.floor[host].criterion, c.floor_criterion);
    EXPECT_NE(errors.text().find(c.errors), std::string::npos) << errors.text();
  }
}

TEST(CommandLine, SetIsTheReferringSiteOptionWithABadFloor) {
  CommandLineRun run;
  CapturedErrors errors;
  // Read as the s report with sort letter e, which is taken, and then t as a floor, which is
  // refused. The switch for the settings is +settings, and this shorter word does not set it.
  Settings& s = run.run({"+set"});
  EXPECT_TRUE(s.rep.report_on[kReferringSiteReport]);
  EXPECT_EQ(s.rep.sortby[generic_index(kReferringSiteReport)], kSortFirstDate);
  EXPECT_NE(errors.text().find("Bad argument in command line argument +set: ignoring it"), std::string::npos);
  EXPECT_FALSE(g_run.settings_requested);
}

TEST(CommandLine, PlainReportSwitches) {
  CommandLineRun run;
  CapturedErrors errors;
  Settings& s = run.run({"-m", "+W", "-dx"});
  EXPECT_FALSE(s.rep.report_on[kMonthly]);
  EXPECT_TRUE(s.rep.report_on[kWeekly]);
  EXPECT_FALSE(s.rep.report_on[kDailySummary]);
  EXPECT_NE(errors.text().find("Command line argument -dx too long: ignoring end of it"), std::string::npos);
}

TEST(CommandLine, TheLastGOptionDecidesAboutTheDefaultFile) {
  const char* config = "HOSTNAME from-default-file\n";
  struct {
    std::vector<std::string> args;
    bool read;
  } cases[] = {
      {{}, true}, {{"-G"}, false}, {{"+G", "-G"}, false}, {{"-G", "+G"}, true},
  };
  for (auto& c : cases) {
    CommandLineRun run(config);
    CapturedErrors errors;
    Settings& s = run.run(c.args);
    EXPECT_EQ(std::string(s.rep.hostname) == "from-default-file", c.read) << errors.text();
  }
  CommandLineRun run(config);
  CapturedErrors errors;
  run.run({"-Gx"});
  EXPECT_NE(errors.text().find("Command line argument -Gx too long: ignoring end of it"), std::string::npos);
}

TEST(CommandLine, LogfileArgumentsReplaceThoseOfTheDefaultFile) {
  CommandLineRun run("LOGFILE /var/log/from-config.log\n");
  CapturedErrors errors;
  Settings& s = run.run({"/tmp/a.log", "/tmp/b.log"});
  EXPECT_EQ(logfile_names(s), (std::vector<std::string>{"/tmp/a.log", "/tmp/b.log"}));

  // A lone dash is stored as the name stdin and, like a path, displaces the file's LOGFILE.
  Settings& t = run.run({"-"});
  EXPECT_EQ(logfile_names(t), (std::vector<std::string>{"stdin"}));
}

TEST(CommandLine, DateBounds) {
  CommandLineRun run("FROM 990101\nTO 991231\n");
  CapturedErrors errors;
  // -F clears the bound the file set and +T replaces the other, so the options must take effect
  // after the file is read.
  Settings& s = run.run({"-F", "+T000101"});
  EXPECT_EQ(s.from_text, nullptr);
  EXPECT_STREQ(s.to_text, "000101");
  run.run({"+F"});
  EXPECT_NE(errors.text().find("No argument specified after +F command line option (or space wrongly left "),
            std::string::npos);
}

TEST(CommandLine, TextOptionsAndCommands) {
  CommandLineRun run;
  CapturedErrors errors;
  Settings& s = run.run({"+Oreport.html", "-CHOSTNAME 'my site'", "+V", "-q", "+settings"});
  EXPECT_STREQ(s.rep.outfile, "report.html");
  EXPECT_STREQ(s.rep.hostname, "my site");
  EXPECT_STREQ(g_diag.debug_classes, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_STREQ(g_diag.warning_classes, "");
  EXPECT_TRUE(g_run.settings_requested);
}

TEST(CommandLine, BadOptions) {
  CommandLineRun run;
  CapturedErrors errors;
  // 300 characters in all, too long to be accepted, so the message quotes just the start.
  std::string long_option = "+C" + std::string(298, 'x');
  // A LOGFORMAT governs logfiles named after it, and none follows here, which brings the class D
  // warning.
  run.run({"+e", "+0", "--bogus", "", long_option, "-CLOGFORMAT COMBINED"});
  std::string text = errors.text();
  for (const char* expected : {
           "Ignoring unknown command line argument +e",
           "Ignoring unknown command line argument +0",
           "Ignoring unknown command line argument --bogus",
           "Ignoring long command line argument starting\n  +Cxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n",
           "Warning D: LOGFORMAT on command line with no subsequent logfile",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
  }
}

TEST(CommandLineDeathTest, HelpAnywhereShowsTheVersionAndStops) {
  CommandLineRun run;
  // The usage that follows on standard output (read by the end-to-end case
  // cmdline_help) would land in the middle of the test run's own output.
  EXPECT_EXIT(
      {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::_Exit(9);
        run.run({"+A", "-Cnonsense", "--help"});
      },
      ::testing::ExitedWithCode(0),
              "This is VANTREL version 5.0/Linux\nFor help see readme.txt, and also README.md\n");
}
