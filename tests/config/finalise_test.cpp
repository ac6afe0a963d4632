#include "config/finalise.h"

#include <gtest/gtest.h>

#include <string>

#include "config/config_reader.h"
#include "config/run_values.h"
#include "driver/diagnostics.h"
#include "driver/mem_pool.h"
#include "test_support.h"

TEST(Finalise, BareReportNamesGoBesideTheProgramAndStreamsStay) {
  struct Case {
    const char* outfile;
    const char* placed;
  } cases[] = {
      {"report.html", "/opt/site/report.html"},
      {"out/report.html", "out/report.html"},
      {"-", "-"},
      {"STDOUT", "STDOUT"},
  };
  for (const Case& c : cases) {
    Settings& s = fresh_settings();
    g_diag.program_name = "/opt/site/vantrel";
    set_owned_string(&s.rep.outfile, c.outfile);
    prepare_run(s);
    EXPECT_STREQ(s.rep.outfile, c.placed);
  }
}

TEST(Finalise, BaseurlNoneMeansNoBase) {
  Settings& s = fresh_settings();
  set_owned_string(&s.baseurl, "none");
  prepare_run(s);
  EXPECT_EQ(s.baseurl, nullptr);
  set_owned_string(&s.baseurl, "http://www.example.com");
  prepare_run(s);
  EXPECT_STREQ(s.baseurl, "http://www.example.com");
}

TEST(Finalise, LogfilesLeftOnDefaultTakeTheDefaultFormats) {
  Settings& s = fresh_settings();
  CapturedErrors errors;
  g_run.settings_requested = 1;
  g_run.lists_reset_pending = true;
  const char* lines[] = {"DEFAULTLOGFORMAT COMMON", "LOGFILE plain.log", "LOGFORMAT COMBINED", "LOGFILE combined.log"};
  for (const char* line : lines) {
    std::string copy = line;
    char *keyword, *arg1, *arg2;
    int count = config_line_split(copy.data(), &keyword, &arg1, &arg2);
    ASSERT_TRUE(config_dispatch(s, keyword, arg1, arg2, count)) << line;
  }
  check_settings(s);
  ASSERT_NE(s.logfiles, nullptr);
  ASSERT_NE(s.logfiles->next, nullptr);
  EXPECT_EQ(s.logfiles->formats, g_run.default_formats);
  EXPECT_NE(s.logfiles->next->formats, g_run.default_formats);
}
