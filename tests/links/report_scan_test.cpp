/*
 * Runs the report scanner over reports built in memory and checks both of its modes. A scan
 * without output gathers the decoded keys of listed items into SearchAssoc and FailAssoc; a scan
 * with output copies the report, linking items whose keys have a target in SearchLinks or
 * FailLinks. Those four maps are shared state, so the scanning tests use a fixture that empties
 * them, and a test that wants links sets them before its rewriting scan. Fatal endings run in a
 * child process, where the exit code and message are checked. The item and line helpers are also
 * called directly, without a report.
 */
#include "links/report_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "report_text.h"

namespace {

using ::testing::ExitedWithCode;

// Runs the scanner over `report`: collecting when `output` is null.
void scan_text(const std::string& report, std::string* output) {
  std::FILE* file = std::tmpfile();
  std::fwrite(report.data(), 1, report.size(), file);
  // The write leaves the position at the end of the file, so without the rewind the reader would
  // start there and find no lines.
  std::rewind(file);
  ReportOutput kept;
  {
    // The inner scope destroys the reader before the file it was given is closed.
    ReportReader reader(file);
    scan_report(reader, output != nullptr ? &kept : nullptr);
  }
  std::fclose(file);
  if (output != nullptr) *output = kept.text;
}

std::string rewritten(const std::string& report) {
  std::string output;
  scan_text(report, &output);
  return output;
}

// In the header, "<pre><tt>reqs" puts ": search term" at offset 13 and the term itself at 15. The
// tags take up nine characters that the item lines lack, so items start at 15 - 9 = 6, just past "
// 12: ". Offset 3 would give 3 + 2 - 9 = -4, which is held at 0.
TEST_F(ReportScanTest, ItemBeginsWhereTheTextUnderTheMarkerBegins) {
  EXPECT_EQ(item_column(13), 6u);
  EXPECT_EQ(item_column(3), 0u);  // a marker inside "<pre><tt>" gives column 0
  scan_text(search_section("  12: cheap flights\n"), nullptr);
  EXPECT_EQ(keys_of(SearchAssoc), std::vector<std::string>{"cheap flights"});

  SearchLinks.set("cheap flights", "/fares.html");
  EXPECT_NE(rewritten(search_section("  12: cheap flights\n"))
                .find("\n  12: <a href=\"/fares.html\">cheap flights</a>\n</tt></pre>\n"),
            std::string::npos);
}

TEST(ItemText, StripsOldLinksAndItsKeyDecodesReferencesOnce) {
  // Only a link that opens the item, with a quoted href, is stripped, and text after its "</a>"
  // goes with it. The key is then decoded in one pass: "&amp;lt;" becomes "&lt;" and stays so.
  // Number 233 becomes the single byte E9, while 8364 and 128512 become three and four bytes of
  // UTF-8. Zero, the surrogate D800, 1114112 (one past the last code point) and a number too big
  // for 32 bits stay as written.
  const struct {
    const char* item;
    const char* text;  // written back
    const char* key;   // looked up
  } cases[] = {
      {"<a href=\"http://x/y.html\">cheap flights</a>", "cheap flights", "cheap flights"},
      {"<a href=\"/a\">tail</a> after", "tail", "tail"},
      {"<a href=\"/a\">no end", "no end", "no end"},
      {"<a href=nothing quoted>x</a>", "<a href=nothing quoted>x</a>", "<a href=nothing quoted>x</a>"},
      {"see <a href=\"/a\">x</a>", "see <a href=\"/a\">x</a>", "see <a href=\"/a\">x</a>"},
      {"fish &amp; chips", "fish &amp; chips", "fish & chips"},
      // A decoded "&" never starts another reference.
      {"a &amp;amp; b", "a &amp;amp; b", "a &amp; b"},
      {"&amp;amp;amp;&amp;", "&amp;amp;amp;&amp;", "&amp;amp;&"},
      {"/a&amp;lt;b.html", "/a&amp;lt;b.html", "/a&lt;b.html"},
      {"tom &amp;copy jerry", "tom &amp;copy jerry", "tom &copy jerry"},
      {"<a href=\"/q?a=1&amp;b=2\">salt &amp;amp; pepper</a>", "salt &amp;amp; pepper", "salt &amp; pepper"},
      {"a &lt;b&gt; c", "a &lt;b&gt; c", "a <b> c"},
      {"&quot;it&#39;s&quot; &#38;&#x26;&#X3c;&#0065;", "&quot;it&#39;s&quot; &#38;&#x26;&#X3c;&#0065;",
       "\"it's\" &&<A"},
      {"caf&#233; &#x20AC; &#128512;", "caf&#233; &#x20AC; &#128512;", "caf\xe9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      // Not references: no ";", no digit, no character, unknown names.
      {"&am;p; &amp", "&am;p; &amp", "&am;p; &amp"},
      {"&#; &#x; &#65 &#x41", "&#; &#x; &#65 &#x41", "&#; &#x; &#65 &#x41"},
      {"&#0; &#xD800; &#1114112; &#99999999999;", "&#0; &#xD800; &#1114112; &#99999999999;",
       "&#0; &#xD800; &#1114112; &#99999999999;"},
      {"&copy; &AMP; &apos; &", "&copy; &AMP; &apos; &", "&copy; &AMP; &apos; &"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(item_text(c.item), c.text) << c.item;
    // The room holds what an earlier key left in it.
    std::string room = "left over from the item before";
    // The key is taken from the stripped text, not from the raw item, so a reference inside an old
    // href cannot reach it.
    EXPECT_EQ(item_key(item_text(c.item), room), c.key) << c.item;
  }
}

TEST_F(ReportScanTest, OldLinksAreReplacedOrDropped) {
  const std::string report = search_section(
      "   9: <a href=\"/old.html\">cheap flights</a>\n"
      "   4: <a href=\"/old.html\">gone &amp;amp; forgotten</a>\n");
  scan_text(report, nullptr);
  EXPECT_EQ(keys_of(SearchAssoc), (std::vector<std::string>{"cheap flights", "gone &amp; forgotten"}));
  // Only the first item gets a target. The second still has its old link taken off, and its text
  // goes back with "&amp;amp;" undecoded.
  SearchLinks.set("cheap flights", "/new.html");
  EXPECT_EQ(rewritten(report), search_section("   9: <a href=\"/new.html\">cheap flights</a>\n"
                                              "   4: gone &amp;amp; forgotten\n"));
}

TEST_F(ReportScanTest, ItemsAreWrittenBackAsTheReportHeldThem) {
  const std::string report = search_section("   2: a &lt;b&gt; c\n   1: <a href=\"/old\">x &amp;amp; y</a>\n");
  scan_text(report, nullptr);
  // Targets are looked up by decoded key, "a <b> c", yet the line written back holds "a &lt;b&gt;
  // c". Writing the key instead would turn the reference into markup.
  SearchLinks.set("a <b> c", "/tags.html");
  SearchLinks.set("x &amp; y", "/amp.html");
  EXPECT_EQ(rewritten(report), search_section("   2: <a href=\"/tags.html\">a &lt;b&gt; c</a>\n"
                                              "   1: <a href=\"/amp.html\">x &amp;amp; y</a>\n"));
}

// The items begin at column 6. The first ending has only three characters, the second has "[" at
// column 6, and the third has a closing tag on an item line, whose own item "last" is not
// collected either. The stale line after each ending keeps its link, which shows that lines past
// the list are copied and not treated as items.
TEST_F(ReportScanTest, ListEndsAtShortLineBracketOrClosingTag) {
  const std::string stale = "   1: <a href=\"/keep\">after the end</a>\n";
  const struct {
    const char* ending;
  } cases[] = {{"   \n"}, {"  30: [not listed: 12 search terms]\n"}, {"   2: last</tt>\n"}};
  for (const auto& c : cases) {
    // Scans add to the map, so "first" from the previous case has to be cleared for this one to
    // prove anything.
    assoc_clear(SearchAssoc);
    std::string report = std::string("<a NAME=\"searchq\">\n") + kSearchHeader + "\n---\n   3: first\n" + c.ending +
                         stale;
    scan_text(report, nullptr);
    EXPECT_EQ(keys_of(SearchAssoc), std::vector<std::string>{"first"}) << c.ending;
    EXPECT_EQ(rewritten(report), report) << c.ending;
  }
}

TEST_F(ReportScanTest, LineAsLongAsTheColumnIsAnEmptyItem) {
  // The line has exactly six characters before its newline, which still makes an item, with an
  // empty key. One character fewer would make it a short line, which ends the list.
  scan_text(search_section("  12: \n"), nullptr);
  EXPECT_EQ(keys_of(SearchAssoc), std::vector<std::string>{""});
}

TEST_F(ReportScanTest, HeaderWithinTenLinesIsFound) {
  std::string report = "<a NAME=\"fail\">\n";
  // Nine filler lines make the header the tenth line after the anchor, the last place where it is
  // still found.
  for (int i = 0; i < 9; ++i) report += "<p>filler\n";
  report += std::string(kFailHeader) + "\n----\n   3: /missing.html\n</tt>\n";
  scan_text(report, nullptr);
  EXPECT_EQ(keys_of(FailAssoc), std::vector<std::string>{"/missing.html"});
}

TEST_F(ReportScanTest, HeaderOnTheEleventhLineIsFatal) {
  std::string report = "<a NAME=\"fail\">\n";
  // One filler line more than in the test above moves the header just out of reach.
  for (int i = 0; i < 10; ++i) report += "<p>filler\n";
  report += std::string(kFailHeader) + "\n----\n   3: /missing.html\n</tt>\n";
  // The statement runs in a child process, so neither the changed line_length nor the exit touches
  // the tests that follow.
  EXPECT_EXIT(
      {
        g_diag.line_length = 0;
        scan_text(report, nullptr);
      },
      ExitedWithCode(1), literally("Fatal error: Output file doesn't seem to contain a list : file: exiting"));
}

TEST_F(ReportScanTest, AnchorAtTheEndOfTheReportIsFatal) {
  // The report stops right after the anchor, without even a newline, so the search for the header
  // runs out of lines before its ten are used.
  EXPECT_EXIT(
      {
        g_diag.line_length = 0;
        scan_text("<a NAME=\"searchq\">", nullptr);
      },
      ExitedWithCode(1), literally("Output file doesn't seem to contain a list : search term: exiting"));
}

TEST_F(ReportScanTest, BothAnchorsOnOneLineReadOnFromTheSearchList) {
  // The failure list has no anchor of its own after the search list. Its header is found only
  // because the anchor on the first line is still remembered once the search list has been read.
  const std::string report = std::string("<a NAME=\"searchq\"><a NAME=\"fail\">\n") + kSearchHeader +
                             "\n---\n   5: cheap flights\n</tt>\n" + kFailHeader + "\n---\n   2: /gone.html\n</tt>\n";
  scan_text(report, nullptr);
  EXPECT_EQ(keys_of(SearchAssoc), std::vector<std::string>{"cheap flights"});
  EXPECT_EQ(keys_of(FailAssoc), std::vector<std::string>{"/gone.html"});
  SearchLinks.set("cheap flights", "/a");
  FailLinks.set("/gone.html", "http://example.com/links.html");
  EXPECT_EQ(rewritten(report), std::string("<a NAME=\"searchq\"><a NAME=\"fail\">\n") + kSearchHeader +
                                   "\n---\n   5: <a href=\"/a\">cheap flights</a>\n</tt>\n" + kFailHeader +
                                   "\n---\n   2: <a href=\"http://example.com/links.html\">/gone.html</a>\n</tt>\n");
}

TEST_F(ReportScanTest, LinesKeepTheirEndsAndCount) {
  // A last line without an end gets one: "\r\n" when it was cut off after its CR or follows lines
  // ending in CRLF, as in these cases, and "\n" otherwise. A CR in the middle of a line is
  // ordinary text. The binary case passes its length of 12 because a string built from the bare
  // literal would stop at the leading NUL.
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
  const std::string report = std::string(600, '<') + "\n" + search_section("   1: " + long_item + "\n   2: short\n");
  scan_text(report, nullptr);
  // keys_of sorts by byte, so "short" comes before the run of "x" although it is listed second.
  EXPECT_EQ(keys_of(SearchAssoc), (std::vector<std::string>{"short", long_item}));
  EXPECT_EQ(rewritten(report), report);
}

// The reader takes the file in blocks: lines of every length, ends of both
// kinds and a list, wherever they fall against the blocks, come back whole.
TEST_F(ReportScanTest, LinesAcrossReadBlocksComeBackWhole) {
  // Since 997 is prime, the line lengths do not repeat within 997 lines, so line ends drift
  // against any block size. Every third line ends in CRLF.
  std::string filler;
  for (int i = 0; filler.size() < 300000; ++i)
    filler += std::string(i * 37 % 997, static_cast<char>('a' + i % 26)) + (i % 3 ? "\n" : "\r\n");
  std::string items;
  // The number makes each key distinct, so the map must end up with exactly 4000 entries; a line
  // split or joined at a block edge would change the count or a key.
  for (int i = 0; i < 4000; ++i) items += "  12: term " + std::to_string(i) + std::string(i % 50, 'q') + "\n";
  const std::string report = filler + search_section(items) + filler + "end\r\nlast";
  scan_text(report, nullptr);
  EXPECT_EQ(keys_of(SearchAssoc).size(), 4000u);
  const std::string last_item = "term 3999" + std::string(3999 % 50, 'q');
  SearchLinks.set(last_item, "/last.html");
  // The report ends in "last" without a newline after a CRLF line, so the rewrite adds "\r\n".
  std::string expected = report + "\r\n";
  // The replaced span is the six characters of "  12: " plus the item. The newline is part of the
  // search but not of the span, so it stays.
  expected.replace(expected.find("  12: " + last_item + "\n"), 6 + last_item.size(),
                   "  12: <a href=\"/last.html\">" + last_item + "</a>");
  EXPECT_EQ(rewritten(report), expected);
}

// A line that memory cannot hold is no end of the report: taken as one, the
// rewrite would put a report cut at that line in place of the whole one.
#if !defined(__SANITIZE_ADDRESS__)
// Room for what the process holds now and a little more, not for the 64
// MB that the line below needs.
void leave_little_address_space() {
  // The first field of statm is the size of the whole address space in pages. If it cannot be
  // read, pages stays 0 and the limit is a bare 16 MB.
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (16 << 20);
  rlimit limit{};
  // Lowering the hard limit as well means an unprivileged process cannot raise it again, so this
  // is called only in child processes.
  limit.rlim_cur = limit.rlim_max = room;
  setrlimit(RLIMIT_AS, &limit);
}

// Whether the limit holds here: an emulator (qemu-user) takes it and
// enforces none.
bool address_space_limit_holds() {
  pid_t child = fork();
  if (child == 0) {
    leave_little_address_space();
    // _exit skips the exit handlers and the flushing of stdio buffers that the child inherited
    // from the test process.
    _exit(std::malloc(64 << 20) == nullptr ? 0 : 1);
  }
  int status = 0;
  // The check for child > 0 comes first because waitpid with -1, the result of a failed fork,
  // would wait for any child. A failure at any step counts as no limit.
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

TEST_F(ReportScanTest, ALineTooLongForMemoryEndsTheRun) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit here allows";
#else
  if (!address_space_limit_holds()) GTEST_SKIP() << "a limit of the address space is not enforced here";
  // The report is built before the limit is set, so its own 64 MB are counted in the room. What is
  // left, about 16 MB, cannot hold the reader's copy of the line.
  const std::string report = search_section("   1: " + std::string(64 << 20, 'x') + "\n");
  // The closing exit(0) makes a scan that returns normally fail the test, since code 1 is
  // expected.
  EXPECT_EXIT(
      {
        g_diag.line_length = 0;
        leave_little_address_space();
        scan_text(report, nullptr);
        std::exit(0);
      },
      ExitedWithCode(1), literally("Fatal error: Ran out of memory: cannot continue: exiting"));
#endif
}

TEST(AppendItemLine, HostileTargetsCannotEscapeTheAttribute) {
  // Targets with the scheme http, https or ftp, in any case, become links, as do those with no
  // scheme. A colon after "/", "?" or "#" does not make a scheme, so "/dir/x:y" is linked while
  // "mailto:a@b" is not. A leading space or an empty scheme also leaves the item plain.
  const struct {
    const char* target;
    const char* expected;
  } cases[] = {
      {"/a?x=\"><script>&'", "  1: <a href=\"/a?x=&quot;&gt;&lt;script&gt;&amp;&#39;\">item</a>\n"},
      {"&\"p''", "  1: <a href=\"&amp;&quot;p&#39;&#39;\">item</a>\n"},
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
  // With no target the item goes out exactly as given: it is already HTML from the report, and
  // escaping it here would change the text. The line end is the caller's, so CRLF is kept.
  append_item_line(out, "  1: ", "a<b>&c", nullptr, "\r\n");
  EXPECT_EQ(out, "  1: a<b>&c\r\n");
}

}  // namespace
