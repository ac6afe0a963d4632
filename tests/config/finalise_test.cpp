#include "config/finalise.h"

#include <gtest/gtest.h>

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
