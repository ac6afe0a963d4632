/*
 * Tests the scanner that finds the item lists of an HTML report, and the passes that collect those
 * items and write them back as links. With a null output a scan fills SearchAssoc and FailAssoc;
 * with a string it writes the report out, taking targets from SearchLinks and FailLinks. The later
 * tests work on a real file in the order the passes need: collect_pass, then counts added to the
 * collected keys, then rewrite_pass. The maps are global, so the fixture empties them before each
 * test. Fatal outcomes run in a child process, which lets the parent inspect the files left
 * behind.
 */
#include "links/report_rewriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/diagnostics.h"
#include "config/run_values.h"
#include "test_support.h"

namespace {

using ::testing::ExitedWithCode;

// A death-test pattern that matches `text` literally, anywhere.
std::string literally(const std::string& text) {
  std::string pattern;
  for (char c : text) {
    // The expected messages hold file paths, and an unescaped dot there would match any character:
    // "report.html" becomes "report\.html".
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

constexpr const char* kSearchHeader = "<pre><tt>reqs: search term";
constexpr const char* kFailHeader = "<pre><tt>reqs: file";

// Builds a whole list as the scanner expects it: the named anchor, the header, a dashed line that
// is not an item, the items and the closing tag. Each line in `items` must bring its own newline.
std::string search_section(const std::string& items) {
  return std::string("<h2><a NAME=\"searchq\">Search Query Report</a></h2>\n") + kSearchHeader +
         "\n----  -----------\n" + items + "</tt></pre>\n";
}

std::string fail_section(const std::string& items) {
  return std::string("<h2><a NAME=\"fail\">Failure Report</a></h2>\n") + kFailHeader + "\n----  ----\n" + items +
         "</tt></pre>\n";
}

// Runs the scanner over `report`: collecting when `output` is null.
bool scan_text(const std::string& report, std::string* output) {
  std::FILE* file = std::tmpfile();
  std::fwrite(report.data(), 1, report.size(), file);
  std::rewind(file);
  bool result;
  {
    // The inner block ends the reader's life before the file it reads from is closed.
    ReportReader reader(file);
    result = scan_report(reader, output);
  }
  std::fclose(file);
  return result;
}

// Runs the writing scan alone, so links show up only for items the test has put into SearchLinks
// or FailLinks beforehand. A failed scan is recorded, but the text written so far is still
// returned for comparison.
std::string rewritten(const std::string& report) {
  std::string output;
  EXPECT_TRUE(scan_text(report, &output));
  return output;
}

// Keys come in the map's own order, not the report's. In LongLinesAreReadWhole "short" is the
// second item of the report but the first key expected.
std::vector<std::string> keys_of(const AssocMap& map) {
  std::vector<std::string> keys;
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

class ReportScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    assoc_clear(SearchAssoc);
    assoc_clear(FailAssoc);
    SearchLinks.clear();
    FailLinks.clear();
  }
};

TEST_F(ReportScanTest, ItemBeginsWhereTheTextUnderTheMarkerBegins) {
  // In kSearchHeader the colon after "reqs" is at index 13, so the text after it starts at 15.
  // Taking off the nine characters of "<pre><tt>", which item lines do not have, leaves 6: just
  // where "cheap" starts in "  12: cheap flights". For 3 the same sum is negative, and the result
  // stops at 0.
  EXPECT_EQ(item_column(13), 6u);
  EXPECT_EQ(item_column(3), 0u);  // a marker inside "<pre><tt>" gives column 0
  ASSERT_TRUE(scan_text(search_section("  12: cheap flights\n"), nullptr));
  EXPECT_EQ(keys_of(SearchAssoc), std::vector<std::string>{"cheap flights"});

  SearchLinks["cheap flights"] = "/fares.html";
  EXPECT_NE(rewritten(search_section("  12: cheap flights\n"))
                .find("\n  12: <a href=\"/fares.html\">cheap flights</a>\n</tt></pre>\n"),
            std::string::npos);
}

// An old link is stripped only when the item begins with it and its address is quoted; the item is
// then the text up to the closing tag, or all the rest if there is none. After that "&amp;"
// collapses until no more "amp;" follows the ampersand, so "&amp;amp;amp;&amp;" ends as two
// ampersands, while "&amp" without its semicolon stays.
TEST(NormaliseItem, StripsOldLinksAndCollapsesAmp) {
  const struct {
    const char* item;
    const char* expected;
  } cases[] = {
      {"<a href=\"http://x/y.html\">cheap flights</a>", "cheap flights"},
      {"<a href=\"/a\">tail</a> after", "tail"},
      {"<a href=\"/a\">no end", "no end"},
      {"<a href=nothing quoted>x</a>", "<a href=nothing quoted>x</a>"},
      {"see <a href=\"/a\">x</a>", "see <a href=\"/a\">x</a>"},
      {"fish &amp; chips", "fish & chips"},
      {"a &amp;amp; b", "a & b"},
      {"&amp;amp;amp;&amp;", "&&"},
      {"&am;p; &amp", "&am;p; &amp"},
      {"<a href=\"/q?a=1&amp;b=2\">salt &amp;amp; pepper</a>", "salt & pepper"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalise_item(c.item), c.expected) << c.item;
}

// A report that was rewritten before must give the same keys as a new one, so old links are taken
// off before an item is stored or looked up. The second item has no entry in SearchLinks: it loses
// its old link and is written in its normalised form.
TEST_F(ReportScanTest, OldLinksAreReplacedOrDropped) {
  const std::string report = search_section(
      "   9: <a href=\"/old.html\">cheap flights</a>\n"
      "   4: <a href=\"/old.html\">gone &amp;amp; forgotten</a>\n");
  ASSERT_TRUE(scan_text(report, nullptr));
  EXPECT_EQ(keys_of(SearchAssoc), (std::vector<std::string>{"cheap flights", "gone & forgotten"}));
  SearchLinks["cheap flights"] = "/new.html";
  EXPECT_EQ(rewritten(report), search_section("   9: <a href=\"/new.html\">cheap flights</a>\n"
                                              "   4: gone & forgotten\n"));
}

TEST_F(ReportScanTest, ListEndsAtShortLineBracketOrClosingTag) {
  // This line would be a valid item and would lose its link if the scan were still inside the
  // list. Finding it unchanged in the output proves that the list ended before it.
  const std::string stale = "   1: <a href=\"/keep\">after the end</a>\n";
  const struct {
    const char* ending;
  } cases[] = {{"   \n"}, {"  30: [not listed: 12 search terms]\n"}, {"   2: last</tt>\n"}};
  // The three blanks are shorter than the item column of 6, the bracket stands exactly at that
  // column, and the last ending has item text but also the closing tag. In all three cases the
  // ending line itself gives no key and is copied as it was.
  for (const auto& c : cases) {
    assoc_clear(SearchAssoc);
    std::string report = std::string("<a NAME=\"searchq\">\n") + kSearchHeader + "\n---\n   3: first\n" + c.ending +
                         stale;
    ASSERT_TRUE(scan_text(report, nullptr));
    EXPECT_EQ(keys_of(SearchAssoc), std::vector<std::string>{"first"}) << c.ending;
    EXPECT_EQ(rewritten(report), report) << c.ending;
  }
}

TEST_F(ReportScanTest, LineAsLongAsTheColumnIsAnEmptyItem) {
  // "  12: " is six characters long, exactly the item column, so what remains is an empty item.
  // The three-character line in the test above ends the list instead.
  ASSERT_TRUE(scan_text(search_section("  12: \n"), nullptr));
  EXPECT_EQ(keys_of(SearchAssoc), std::vector<std::string>{""});
}

TEST_F(ReportScanTest, HeaderWithinTenLinesIsFound) {
  std::string report = "<a NAME=\"fail\">\n";
  // Nine filler lines make the header the tenth line after the anchor, the last one where it is
  // still accepted. The next test adds one more filler and the scan gives up.
  for (int i = 0; i < 9; ++i) report += "<p>filler\n";
  report += std::string(kFailHeader) + "\n----\n   3: /missing.html\n</tt>\n";
  ASSERT_TRUE(scan_text(report, nullptr));
  EXPECT_EQ(keys_of(FailAssoc), std::vector<std::string>{"/missing.html"});
}

TEST_F(ReportScanTest, HeaderOnTheEleventhLineIsFatal) {
  std::string report = "<a NAME=\"fail\">\n";
  for (int i = 0; i < 10; ++i) report += "<p>filler\n";
  report += std::string(kFailHeader) + "\n----\n   3: /missing.html\n</tt>\n";
  // The statement runs in a child process, so neither the changed line_length nor the exit reaches
  // the tests that follow.
  EXPECT_EXIT(
      {
        g_diag.line_length = 0;
        scan_text(report, nullptr);
      },
      ExitedWithCode(1), literally("Fatal error: Output file doesn't seem to contain a list : file: exiting"));
}

TEST_F(ReportScanTest, AnchorAtTheEndOfTheReportIsFatal) {
  // Here the input runs out before ten lines have been tried; that must give the same fatal error,
  // not a quiet end of the scan.
  EXPECT_EXIT(
      {
        g_diag.line_length = 0;
        scan_text("<a NAME=\"searchq\">", nullptr);
      },
      ExitedWithCode(1), literally("Output file doesn't seem to contain a list : search term: exiting"));
}

// The line with the anchors is read only once, so the failure list cannot wait for an anchor of
// its own. The search list is read first, and the hunt for the failure header goes on from where
// that list ended.
TEST_F(ReportScanTest, BothAnchorsOnOneLineReadOnFromTheSearchList) {
  const std::string report = std::string("<a NAME=\"searchq\"><a NAME=\"fail\">\n") + kSearchHeader +
                             "\n---\n   5: cheap flights\n</tt>\n" + kFailHeader + "\n---\n   2: /gone.html\n</tt>\n";
  ASSERT_TRUE(scan_text(report, nullptr));
  EXPECT_EQ(keys_of(SearchAssoc), std::vector<std::string>{"cheap flights"});
  EXPECT_EQ(keys_of(FailAssoc), std::vector<std::string>{"/gone.html"});
  SearchLinks["cheap flights"] = "/a";
  FailLinks["/gone.html"] = "http://example.com/links.html";
  EXPECT_EQ(rewritten(report), std::string("<a NAME=\"searchq\"><a NAME=\"fail\">\n") + kSearchHeader +
                                   "\n---\n   5: <a href=\"/a\">cheap flights</a>\n</tt>\n" + kFailHeader +
                                   "\n---\n   2: <a href=\"http://example.com/links.html\">/gone.html</a>\n</tt>\n");
}

// Lines keep the ends they came with, even when the kinds are mixed. A last line without an end is
// given one: a plain newline when nothing came before it, CRLF after the CRLF lines here. A CR
// alone does not end a line, so "cr\ronly\rends" is a single line. The binary case passes its
// length of 12 because it starts with a zero byte, at which a plain C string would end.
TEST_F(ReportScanTest, LinesKeepTheirEndsAndCount) {
  const struct {
    std::string report;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"no newline", "no newline\n"},
      {"a\r\nb\nc\r\nlast", "a\r\nb\nc\r\nlast\r\n"},
      {"cr\ronly\rends", "cr\ronly\rends\n"},
      // A last line cut off after its CR ends there: the CR does not join
      // its text, and is not doubled.
      {"a\r\nlast\r", "a\r\nlast\r\n"},
      {"a\nlast\r", "a\nlast\r\n"},
      {std::string("\0\xff\x80 binary\n\n", 12), std::string("\0\xff\x80 binary\n\n", 12)},
      {"<a NAME=\"searchq\">\r\n<pre><tt>reqs: search term\r\n---\r\n   1: <a href=\"/x\">q</a>\r\n</tt>",
       "<a NAME=\"searchq\">\r\n<pre><tt>reqs: search term\r\n---\r\n   1: q\r\n</tt>\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(rewritten(c.report), c.expected) << c.report;
}

TEST_F(ReportScanTest, LongLinesAreReadWhole) {
  const std::string long_item(100000, 'x');
  // One long line lies outside the lists and one is an item, so both ways of handling a line meet
  // text far longer than a usual fixed buffer. With no links set and a newline at the end, the
  // report must come back byte for byte.
  const std::string report = std::string(600, '<') + "\n" + search_section("   1: " + long_item + "\n   2: short\n");
  ASSERT_TRUE(scan_text(report, nullptr));
  EXPECT_EQ(keys_of(SearchAssoc), (std::vector<std::string>{"short", long_item}));
  EXPECT_EQ(rewritten(report), report);
}

TEST(AppendItemLine, HostileTargetsCannotEscapeTheAttribute) {
  const struct {
    const char* target;
    const char* expected;
  } cases[] = {
      {"/a?x=\"><script>&'", "  1: <a href=\"/a?x=&quot;&gt;&lt;script&gt;&amp;&#39;\">item</a>\n"},
      {"http://example.com/p", "  1: <a href=\"http://example.com/p\">item</a>\n"},
      {"HTTPS://example.com/", "  1: <a href=\"HTTPS://example.com/\">item</a>\n"},
      {"Ftp://example.com/f", "  1: <a href=\"Ftp://example.com/f\">item</a>\n"},
      {"/dir/x:y", "  1: <a href=\"/dir/x:y\">item</a>\n"},
      {"page.html?t=a:b", "  1: <a href=\"page.html?t=a:b\">item</a>\n"},
      {"#frag:x", "  1: <a href=\"#frag:x\">item</a>\n"},
      {"javascript:alert(1)", "  1: item\n"},
      {"JavaScript://%0aalert(1)", "  1: item\n"},
      {"data:text/html,<b>", "  1: item\n"},
      {"mailto:a@b", "  1: item\n"},
      {" http://x/", "  1: item\n"},
      {":nothing", "  1: item\n"},
      {"httpx://x/", "  1: item\n"},
      // A failure with an empty referrer: a link would point at the report.
      {"", "  1: item\n"},
  };
  for (const auto& c : cases) {
    std::string out;
    const std::string target = c.target;
    append_item_line(out, "  1: ", "item", &target, "\n");
    EXPECT_EQ(out, c.expected) << c.target;
  }
  std::string out;
  // The item is already HTML from the report, so it is written as it stands; only the target is
  // escaped. A null target means no link, and the line end passed in is kept.
  append_item_line(out, "  1: ", "a<b>&c", nullptr, "\r\n");
  EXPECT_EQ(out, "  1: a<b>&c\r\n");
}

// ----- the passes over a real OUTFILE -----

Settings& rewrite_settings(const std::string& outfile) {
  Settings& s = fresh_settings();
  s.rep.output = kOutputHtml;
  s.rep.language = 6;
  s.rep.langfile = nullptr;
  s.rep.report_on[kSearchQueryReport] = 1;
  s.rep.report_on[kFailureReport] = 1;
  // The settings hold a pointer into the caller's string, not a copy, so that string must outlive
  // their use. A test that passes a literal has to set outfile again.
  s.rep.outfile = const_cast<char*>(outfile.c_str());
  s.baseurl = nullptr;
  return s;
}

std::vector<std::string> dir_entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order. The tests compare this list to check that no temporary
  // file is left beside the report.
  std::sort(names.begin(), names.end());
  return names;
}

// The first item carries an old link, so a rewrite changes this text even when no counts were
// added.
const std::string kReport = "<html>\n" + search_section("  12: <a href=\"/old\">cheap flights</a>\n   3: hotels\n") +
                            fail_section("   7: /missing.html\n") + "</html>\n";

class PassesTest : public ReportScanTest {
 protected:
  void SetUp() override {
    ReportScanTest::SetUp();
    dir_ = scratch_dir();
    report_ = write_file(dir_ + "/report.html", kReport);
  }
  std::string dir_;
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
  // Counts go in between the passes, because the collected keys decide which items matter.
  // "/not-listed.html" is not one of them, and its count must leave no trace in the report.
  assoc_count(SearchAssoc, "cheap flights", "/fares.html", 1);
  assoc_count(FailAssoc, "/missing.html", "http://other.org/links.html", 1);
  assoc_count(FailAssoc, "/not-listed.html", "http://other.org/", 1);
  rewrite_pass(s);
  EXPECT_EQ(read_file(report_),
            "<html>\n" +
                search_section("  12: <a href=\"http://www.example.com/fares.html\">cheap flights</a>\n   3: hotels\n") +
                fail_section("   7: <a href=\"http://other.org/links.html\">/missing.html</a>\n") + "</html>\n");
  struct stat status;
  ASSERT_EQ(::stat(report_.c_str(), &status), 0);
  // The mask drops the file type and keeps the permission and set-ID bits. The rewritten report
  // must have the mode given to the old one above.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(dir_entries(dir_), std::vector<std::string>{"report.html"});
}

TEST_F(PassesTest, WithoutCountsEveryItemIsWrittenUnlinked) {
  Settings& s = rewrite_settings(report_);
  collect_pass(s);
  rewrite_pass(s);
  EXPECT_EQ(read_file(report_), "<html>\n" + search_section("  12: cheap flights\n   3: hotels\n") +
                                    fail_section("   7: /missing.html\n") + "</html>\n");
}

TEST_F(PassesTest, CollectStartsFromEmptyMaps) {
  // A key left from earlier work would otherwise be counted as if this report listed it.
  assoc_add_key(SearchAssoc, "left over");
  collect_pass(rewrite_settings(report_));
  EXPECT_EQ(keys_of(SearchAssoc), (std::vector<std::string>{"cheap flights", "hotels"}));
}

TEST_F(PassesTest, ASymbolicLinkStaysAndItsFileIsRewritten) {
  std::filesystem::create_directory(dir_ + "/real");
  std::filesystem::rename(report_, dir_ + "/real/report.html");
  // The link's target is relative and resolves from the link's own directory. Renaming a new file
  // over the OUTFILE path itself would turn the link into a plain file, so the replacement has to
  // happen where the real report lies.
  std::filesystem::create_symlink("real/report.html", report_);
  Settings& s = rewrite_settings(report_);
  collect_pass(s);
  rewrite_pass(s);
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
  rewrite_pass(s);
  // Even without lists the report passes through the scanner, so its unterminated last line gains
  // the CRLF used by the lines before it.
  EXPECT_EQ(read_file(report_), plain + "\r\n");
}

// Writes `text` over the report in place, padded to the report's size, and
// puts its modification time back: a change the identity check cannot see.
void rewrite_unseen(const std::string& report, std::string text) {
  struct stat before;
  ASSERT_EQ(::stat(report.c_str(), &before), 0);
  ASSERT_LE(text.size(), static_cast<std::size_t>(before.st_size));
  // The size must match as well as the time, so a shorter text is filled up with newlines; a
  // longer one could not be hidden and is refused above.
  text.resize(static_cast<std::size_t>(before.st_size), '\n');
  write_file(report, text);
  // The first entry is the access time, the second the modification time.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, report.c_str(), times, 0), 0);
}

TEST_F(PassesTest, MissingListLeavesTheReportUntouched) {
  std::string broken = "<a NAME=\"searchq\">\n<p>no header\n";
  Settings& s = rewrite_settings(report_);
  collect_pass(s);
  rewrite_unseen(report_, broken);
  // Read back because the file now holds the padding too. The rewrite meets the anchor, finds no
  // header and exits, and the file must still equal this text.
  broken = read_file(report_);
  EXPECT_EXIT(
      {
        g_diag.line_length = 0;
        rewrite_pass(s);
      },
      ExitedWithCode(1), literally("Output file doesn't seem to contain a list : search term: exiting"));
  EXPECT_EQ(read_file(report_), broken);
  EXPECT_EQ(dir_entries(dir_), std::vector<std::string>{"report.html"});
}

// Root passes every permission check, so the refusals are tried as nobody.
void drop_privileges() {
  if (::geteuid() != 0) return;
  // The group goes first: once the user is no longer root, the process may not change its group.
  // Exit code 3 differs from the expected 1, so a failed drop fails the test instead of passing as
  // a refusal.
  if (::setegid(65534) != 0 || ::seteuid(65534) != 0) std::_Exit(3);
}

TEST_F(PassesTest, ReportThatCannotBeReplacedStaysAsItWas) {
  // The first case has a writable report, but no new file can be made beside it. In the second the
  // directory would allow the replacement, so the refusal must come from the report's own mode.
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
    Settings& s = rewrite_settings(report_);
    collect_pass(s);
    // The modes change after the collect pass, yet the expected message is a failed write: a new
    // mode alone does not count as a changed report.
    c.setup(dir_, report_);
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
  // The owner is changed before the mode is set, since chown may clear the set-group-ID bit that
  // is checked at the end.
  ASSERT_EQ(::chown(report_.c_str(), 65534, 65534), 0);
  ::chmod(report_.c_str(), 02640);
  const std::string second = dir_ + "/second-link.html";
  ASSERT_EQ(::link(report_.c_str(), second.c_str()), 0);
  Settings& s = rewrite_settings(report_);
  collect_pass(s);
  rewrite_pass(s);
  struct stat status;
  ASSERT_EQ(::stat(report_.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
  EXPECT_EQ(status.st_mode & 07777, 02640u);
  // The old file had two links. A count of one shows that the path now names a new file, while the
  // second link still leads to the old one.
  EXPECT_EQ(status.st_nlink, 1u);
  EXPECT_NE(read_file(report_), kReport);
  EXPECT_EQ(read_file(second), kReport);
}

// A full disk, simulated by a file-size limit below the new report's size:
// the write fails with its error and the old report stays whole.
TEST_F(PassesTest, FailedWriteLeavesTheOldReport) {
  // The 64 KiB of newlines lie outside the lists and are copied, so the new report is far above
  // the 16 KiB limit set below.
  std::string big = kReport + std::string(64 * 1024, '\n');
  write_file(report_, big);
  Settings& s = rewrite_settings(report_);
  collect_pass(s);
  // By default SIGXFSZ would kill the process; when it is ignored, the write fails with "File too
  // large" and the program can report it. The limit applies to the child alone, so later tests can
  // still write large files.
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
         write_file(dir + "/next.html", text);
         std::filesystem::rename(dir + "/next.html", report);
       }},
      {"rewritten in place",
       [](const std::string&, const std::string& report, const std::string& text) { write_file(report, text); }},
      {"same size, newer time",
       [](const std::string&, const std::string& report, const std::string&) {
         std::string same = read_file(report);
         // Changing one letter keeps the size, so only the time can give this change away.
         same[same.find("hotels")] = 'H';
         write_file(report, same);
         // The access time is left alone, and the modification time is put a minute ahead so that
         // it differs even if both writes fall within one clock tick.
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
    write_file(report_, kReport);
    Settings& s = rewrite_settings(report_);
    collect_pass(s);
    c.change(dir_, report_, newer);
    const bool present = std::filesystem::exists(std::filesystem::symlink_status(report_));
    // A FIFO is present but not read, as opening it would wait for a writer. The empty string then
    // goes unused, since the comparison below is made for regular files only.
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
    // A removed report must not be created anew, and no temporary file may stay behind in any
    // case.
    EXPECT_EQ(dir_entries(dir_), present ? std::vector<std::string>{"report.html"} : std::vector<std::string>{});
  }
}

TEST_F(PassesTest, DirectoryAsReportIsRefused) {
  // No collect pass runs first here, and the message must name the directory as the cause, not a
  // changed report.
  Settings& s = rewrite_settings(dir_);
  EXPECT_EXIT(
      {
        g_diag.line_length = 0;
        rewrite_pass(s);
      },
      ExitedWithCode(1), literally("Failed to write output file " + dir_ + ": Is a directory: exiting"));
}

// ----- start-up -----

TEST(ReportsOff, KeepsOnlySearchQueryAndFailure) {
  Settings s{};
  for (auto& on : s.rep.report_on) on = 1;
  // With the failure report off beforehand, the loop below also checks that reports_off leaves it
  // off: it only turns reports off.
  s.rep.report_on[kFailureReport] = 0;
  s.rep.lastseven = 1;
  s.rep.runtime = s.rep.gotos = s.rep.reportspan = s.rep.descriptions = 1;
  g_run.dns_level = 2;
  reports_off(s);
  for (int id = 0; id < kReportCount; ++id) EXPECT_EQ(s.rep.report_on[id], id == kSearchQueryReport) << id;
  EXPECT_EQ(s.rep.lastseven, 1);
  EXPECT_EQ(s.rep.runtime + s.rep.gotos + s.rep.reportspan + s.rep.descriptions, 0);
  EXPECT_EQ(g_run.dns_level, 0);
}

TEST(CheckPreconditions, FirstFailingConditionIsFatal) {
  const std::string report = write_file(scratch_dir() + "/report.html", kReport);
  // Some cases break more than one condition to fix the order of the checks: the output type is
  // tested before the language, and the reports before OUTFILE. A directory gets the same message
  // as a missing file.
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
       "Output file / does not exist: cannot update its links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This sets again each field that a case may spoil, so no case carries over into the next.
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
  // Binding creates the socket file at that path; nothing has to listen on it for the check to see
  // its type.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string link_to_fifo = dir + "/link.html";
  // The check must follow links: the type of the file at the end counts, not that of the link.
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
  const std::string program = program_dir + "/vantrel";
  const std::filesystem::path old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(work_dir);
  write_file(work_dir + "/cwd-only.html", kReport);
  write_file(program_dir + "/beside.html", kReport);

  Settings& s = rewrite_settings("beside.html");
  // The string made for the call above is gone once the call returns, so outfile is pointed at one
  // that lives through the check. The current directory holds no file of this name, so success
  // means the program's directory was searched.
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
      ExitedWithCode(1), literally("Output file cwd-only.html does not exist: cannot update its links"));

  // Unlike the bare names above, this one is found in the current directory: only work_dir holds
  // such a file.
  std::string stdout_name = "STDOUT";
  s.rep.outfile = stdout_name.data();
  write_file(work_dir + "/STDOUT", kReport);
  check_preconditions(s);  // no special meaning: a file of that name here

  // program_name points into a local string and must be moved off it before the test ends; the old
  // current directory is put back for the tests that follow.
  g_diag.program_name = "quorix";
  std::filesystem::current_path(old_cwd);
}

}  // namespace
