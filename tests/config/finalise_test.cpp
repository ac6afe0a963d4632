#include "config/finalise.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "driver/diagnostics.h"
#include "driver/mem_pool.h"
#include "config/config_reader.h"
#include "process/item_trees.h"
#include "test_support.h"
#include "tree_listing.h"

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

TEST(Finalise, TreesAreGraftedAndSuborgAndDerivedListsSettled) {
  Settings& s = fresh_settings();
  for (auto [keyword, arg1, arg2] : {std::tuple{"SUBDIR", "/a/", ""}, std::tuple{"SUBDIR", "*/*", ""},
                                     std::tuple{"DOMLEVEL", "uk", "3"}, std::tuple{"SUBORG", "*.ac.uk", ""},
                                     std::tuple{"SEARCHENGINE", "*search*", "q"}}) {
    std::string k = keyword, a = arg1, b = arg2;
    config_dispatch(s, k.data(), a.data(), b.empty() ? nullptr : b.data(), b.empty() ? 1 : 2);
  }
  check_settings(s);
  prepare_run(s);
  EXPECT_EQ(tree_paths(s.rep.trees[generic_index(kDirectoryReport)]->table),
            (std::vector<std::string>{"/a", "/a|{*}", "{*}", "{*}|{*}"}));
  // The organisation part of *.ac.uk is the whole pattern.
  EXPECT_EQ(tree_paths(s.rep.trees[generic_index(kOrganisationReport)]->table),
            (std::vector<std::string>{"{*.ac.uk}", "{*}"}));
  EXPECT_EQ(s.rep.derived[kDerivedSearchQueries]->user, s.searchengine);
  EXPECT_EQ(s.rep.derived[kDerivedIntSearchQueries]->user, s.intsearchengine);
  EXPECT_EQ(s.rep.derived[kDerivedOperatingSystems]->user, s.robot_include);
}
