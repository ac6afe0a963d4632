/*
 * Checks the cutters that split a name into the levels of a report tree. A cutter works as an
 * iterator over a pair of pointers: a null start asks for the first level, each call moves the
 * pair to the next one, and a null start on return ends the walk. The helpers collect such a walk
 * into strings and compare it with a table, either for names as data or in pattern mode, where
 * several cutters split differently. The organisation cutter also depends on DOMLEVEL settings,
 * and the domain cutter writes a debug line for some names, so those tests set up shared state
 * first.
 */
#include "process/cutters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "config/config_reader.h"
#include "test_support.h"

namespace {

// Every level a cutter yields for a name, the one-character level codes
// written as <8>, <11> and <12>.
std::vector<std::string> levels(TreeCutter cutter, const char* name, bool pattern_mode) {
  std::vector<std::string> out;
  // Both pointers must start as null, since that is how the cutter knows the walk is new.
  const char* start = nullptr;
  const char* end = nullptr;
  // The limit of 64 levels turns a cutter that never finishes into a failed comparison instead of
  // a hang.
  for (cutter(start, end, name, pattern_mode); start != nullptr && out.size() < 64; cutter(start, end, name, pattern_mode)) {
    // The level is the half-open range from start to end. It may be empty, as after the '?' in
    // "/a?", so only a null start marks the end of the walk.
    std::string level(start, end);
    if (level.size() == 1 && level[0] < ' ') level = "<" + std::to_string(level[0]) + ">";
    out.push_back(level);
  }
  return out;
}

// Levels are listed in the order the cutter yields them. An expected {""} means one empty level,
// which is not the same as no level.
struct Case {
  const char* name;
  bool pattern_mode;
  std::vector<std::string> levels;
};

// The failure message marks pattern mode because some tables hold the same name in both modes,
// such as "/a/b/c.html".
void expect_levels(TreeCutter cutter, const std::vector<Case>& cases) {
  for (const Case& c : cases)
    EXPECT_EQ(levels(cutter, c.name, c.pattern_mode), c.levels) << c.name << (c.pattern_mode ? " (patterns)" : "");
}

constexpr bool kPatterns = true;
constexpr bool kData = false;

// The search for '?' skips the first character, so "?x" stays one level. Only one split is made:
// "/a?b?c" gives "/a" and "b?c".
TEST(Cutters, QueryStringsSplitAtTheFirstQuestionMarkAfterTheStart) {
  expect_levels(query_args_cutter, {
                                       {"/a.cgi?x=1&y=2", kData, {"/a.cgi", "x=1&y=2"}},
                                       {"/a.cgi", kData, {"/a.cgi"}},
                                       {"/a?", kData, {"/a", ""}},
                                       {"?x", kData, {"?x"}},
                                       {"/a?b?c", kData, {"/a", "b?c"}},
                                       {"", kData, {""}},
                                       {"*?*", kPatterns, {"*", "*"}},
                                   });
}

// The leading slash stays with the first level, and whatever follows the last slash is a file
// name, which data mode leaves out: "/a/b/c.html" gives "/a" and "b", and pattern mode adds
// "c.html". Slashes after a '?' do not count. A file in the root yields an empty level, while a
// name with no slash at all yields "/".
TEST(Cutters, DirectoriesKeepTheFileNameOnlyInPatterns) {
  expect_levels(directory_cutter, {
                                      {"/a/b/c.html", kData, {"/a", "b"}},
                                      {"/a/b/c.html", kPatterns, {"/a", "b", "c.html"}},
                                      {"/a/b/", kData, {"/a", "b"}},
                                      {"/a//b/x", kData, {"/a/", "b"}},
                                      {"/a/?x", kData, {"/a"}},
                                      {"/a/b?c/d", kData, {"/a"}},
                                      {"/a/b?c/d", kPatterns, {"/a", "b"}},
                                      {"/index.html", kData, {""}},
                                      {"index.html", kData, {"/"}},
                                      {"", kData, {"/"}},
                                      {"*", kPatterns, {"*"}},
                                      {"/~*/*", kPatterns, {"/~*", "*"}},
                                  });
}

// The slashes of "://" do not separate levels, so scheme and host together form the first one.
// Without "://" the name is a single level, even when it contains slashes, as "no-scheme/a/b"
// does.
TEST(Cutters, ReferrerDirectoriesStartWithTheSite) {
  expect_levels(referrer_directory_cutter, {
                                               {"http://www.x.com/a/b.html", kData, {"http://www.x.com", "a"}},
                                               {"http://www.x.com/a/b.html", kPatterns, {"http://www.x.com", "a", "b.html"}},
                                               {"http://x.com/", kData, {"http://x.com"}},
                                               {"http://x.com", kData, {"http://x.com"}},
                                               {"news:comp.lang", kData, {"news:comp.lang"}},
                                               {"no-scheme/a/b", kData, {"no-scheme/a/b"}},
                                               {"*", kPatterns, {"*"}},
                                           });
}

// Extensions come last first, and the part before the first dot is no level: "/x.tar.gz" gives
// "gz", then "tar". Only the text between the last slash and the '?' is searched, so the dot in
// "/a.b/c" does not count and the level is empty in data mode. In pattern mode that name gives
// "/c" instead.
TEST(Cutters, FileTypesRunBackThroughTheExtensions) {
  expect_levels(file_type_cutter, {
                                      {"/x.tar.gz", kData, {"gz", "tar"}},
                                      {"/a/x.y.z?q.r", kData, {"z", "y"}},
                                      {"/p.html?x.y", kData, {"html"}},
                                      {"/dir/", kData, {"/"}},
                                      {"/dir/?x", kData, {"/"}},
                                      {"/a.b/c", kData, {""}},
                                      {"/a.b/c", kPatterns, {"/c"}},
                                      {"README", kData, {""}},
                                      {".htaccess", kData, {"htaccess"}},
                                      {"a.b.c", kData, {"c", "b"}},
                                      {"*", kPatterns, {"*"}},
                                      {"*.gz", kPatterns, {"gz"}},
                                  });
}

TEST(Cutters, DomainsGoFromTheRightAndNumbersFromTheLeft) {
  expect_levels(domain_cutter, {
                                   {"www.example.com", kData, {"com", "example", "www"}},
                                   {"a.b", kData, {"b", "a"}},
                                   {".com", kData, {"com"}},
                                   {"10.1.2.3", kData, {"<12>", "10", "1", "2", "3"}},
                                   {"host.example.c0m1", kData, {"<12>", "host", "example", "c0m1"}},
                                   {"1*", kPatterns, {"<12>", "1*"}},
                                   {"*.1", kPatterns, {"1", "*"}},
                                   {"*", kPatterns, {"*"}},
                                   {"*.example.com", kPatterns, {"com", "example", "*"}},
                                   {"localhost", kPatterns, {"localhost"}},
                               });
}

TEST(Cutters, ADomainWithoutADotIsOneLevelAndADebugLine) {
  // Called for its effect on the shared settings; the reference itself is not needed.
  Settings& s = fresh_settings();
  (void)s;
  CapturedErrors errors;
  // Debug class V has to be on before the cutter runs, or the line looked for below would not be
  // written.
  set_owned_string(&g_diag.debug_classes, "V");
  EXPECT_EQ(levels(domain_cutter, "localhost", kData), (std::vector<std::string>{"<8>"}));
  EXPECT_NE(errors.text().find("V: localhost\n"), std::string::npos) << errors.text();
  // g_diag is global, so the class is switched off again for the tests that follow.
  set_owned_string(&g_diag.debug_classes, "");
}

// With uk at 3, the last three labels of "news.bbc.co.uk" form the first level, "bbc.co.uk", and
// the remaining labels follow from right to left. A name with fewer labels than its level, such as
// "co.uk", is taken whole. The domain zz, which gets no level here, goes under <11> and then label
// by label.
TEST(Cutters, OrganisationsTakeAsManyLabelsAsTheirDomainLevel) {
  Settings& s = fresh_settings();
  // The levels go in through the configuration dispatcher, as a DOMLEVEL command would set them.
  for (auto [code, level] : {std::pair{"uk", "3"}, std::pair{"com", "2"}}) {
    // These are built anew on each pass so that the dispatcher gets writable buffers.
    std::string keyword = "DOMLEVEL", a = code, b = level;
    config_dispatch(s, keyword.data(), a.data(), b.data(), 2);
  }
  expect_levels(organisation_cutter, {
                                         {"news.bbc.co.uk", kData, {"bbc.co.uk", "news"}},
                                         {"a.b.news.bbc.co.uk", kData, {"bbc.co.uk", "news", "b", "a"}},
                                         {"www.example.com", kData, {"example.com", "www"}},
                                         {"co.uk", kData, {"co.uk"}},
                                         {"host.example.zz", kData, {"<11>", "zz", "example", "host"}},
                                         {"10.0.0.1", kData, {"<12>", "10", "0", "0", "1"}},
                                         {"localhost", kData, {"<8>"}},
                                         {"*", kPatterns, {"*"}},
                                         {"*.ac.uk", kPatterns, {"*.ac.uk"}},
                                         {"*.example.com", kPatterns, {"example.com", "*"}},
                                     });
}

// A browser splits at the slash, then once at the first dot of the version, and stops at a space:
// "Lynx/2.8.4rel.1 libwww" gives "Lynx", "2" and "8.4rel.1".
TEST(Cutters, BrowsersAndOperatingSystems) {
  expect_levels(browser_cutter, {
                                    {"Mozilla/4.0 (compatible)", kData, {"Mozilla", "4", "0"}},
                                    {"Lynx/2.8.4rel.1 libwww", kData, {"Lynx", "2", "8.4rel.1"}},
                                    {"curl/7", kData, {"curl", "7"}},
                                    {"Opera", kData, {"Opera"}},
                                    {"*", kPatterns, {"*"}},
                                });
  // Operating systems split at the colon, and an empty part before it is still a level, as ":x"
  // shows.
  expect_levels(os_cutter, {
                               {"Windows:Windows XP", kData, {"Windows", "Windows XP"}},
                               {"Unknown", kData, {"Unknown"}},
                               {":x", kData, {"", "x"}},
                               {"*:*", kPatterns, {"*", "*"}},
                           });
}

// Reports may share a cutter, as the request and failed referrer reports do.
TEST(Cutters, EveryTreeCommandHasItsCutter) {
  EXPECT_EQ(cutter_of_report(kRequestReport), query_args_cutter);
  EXPECT_EQ(cutter_of_report(kFailedReferrerReport), query_args_cutter);
  EXPECT_EQ(cutter_of_report(kDirectoryReport), directory_cutter);
  EXPECT_EQ(cutter_of_report(kOrganisationReport), organisation_cutter);
  // Null means the report has no cutter, so the result must be tested before it is called.
  EXPECT_EQ(cutter_of_report(kHostReport), nullptr);
}

}  // namespace
