/*
 * Feeds small logfiles to the reader and compares the lines it records and the messages it writes,
 * first where the opening line must choose the format, then where header lines define it. The
 * fixture's read() compiles a format list, puts it in a new entry and passes that with the
 * settings and data to read_recorded_lines. Detection and header translation show in the entry's
 * list, so some tests examine entry.formats once read() has returned. Messages gather in the
 * captured errors over a whole test unless a test opens a capture of its own.
 */
#include "input/format_detection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "input/format_lists.h"
#include "input/header_formats.h"
#include "line_recorder.h"
#include "records/run_values.h"
#include "test_support.h"

namespace {

// The entry is a member, not a local of read(), because tests check its format list after the
// read. `errors` is constructed before SetUp runs, so the capture is already in place when the
// message settings are made.
class Detection : public ::testing::Test {
 protected:
  void SetUp() override {
    s = &fresh_settings();
    // Pruning a header's formats warns (class M) of the items they lack:
    // the tests of format pruning look at those.
    set_owned_string(&g_diag.warning_classes, "CDEFLR");
    // Detection reports its choice as a debug message of class F; the expected "F:   Detect" texts
    // depend on this class being on.
    set_owned_string(&g_diag.debug_classes, "F");
    plain_messages();
  }
  // Reads `data` as a logfile declared with LOGFORMAT AUTO; the lines seen
  // and the messages written.
  Lines read(const std::string& data, const char* formats = "AUTO") {
    // add_formats takes a mutable char pointer, so the text is copied out of the literal first.
    std::string text = formats;
    FormatList* list = nullptr;
    add_formats(list, text.data());
    // Some tests call read() in a loop; assigning a new entry drops the format list that the last
    // read left there.
    entry = LogfileEntry{};
    entry.name = name;
    entry.formats = list;
    return read_recorded_lines(*s, entry, data);
  }
  std::string messages() {
    std::string text = errors.text();
    return text;
  }
  Settings* s = nullptr;
  CapturedErrors errors;
  LogfileEntry entry;
  // Eight characters and the NUL. kCannot spells out the same name, so the two must change
  // together.
  char name[9] = "test.log";
};

std::string detected(const char* what) { return std::string("F:   Detect that it's in ") + what + "\n"; }

const char kCannot[] = "quorix: Warning F: Can't auto-detect format of logfile test.log: ignoring it\n";

// `messages` holds what comes before kCannot: a debug line when a format is found, a warning when
// the dates are ambiguous, or nothing when the line fits no format.
struct DetectionCase {
  const char* first_line;
  const char* messages;
};

// Dates decide between the two variants of a format: in 3/14/01 the 14 can't be a month, so it is
// North American, in 14/3/01 it must be the day, so it is international, and 3/4/01 reads both
// ways and is refused with a warning. Near misses stand beside the lines they resemble, such as a
// combined line without its browser, which must not pass as common or combined.
const DetectionCase kDetectionCases[] = {
    {"!!LOG_FORMAT URL\n", "F:   Detect that it's in WebSTAR format\n"},
    {"1.2.3.4, -, 3/14/01, 13:55:36, W3SVC1, SRV, 5.6.7.8, 120, 300, 2326, 200, 0, GET, /a.html, q=1,\n",
     "F:   Detect that it's in Microsoft format (North American dates)\n"},
    {"1.2.3.4, -, 14/3/01, 13:55:36, W3SVC1, SRV, 5.6.7.8, 120, 300, 2326, 200, 0, GET, /a.html, q=1,\n",
     "F:   Detect that it's in Microsoft format (international dates)\n"},
    {"1.2.3.4, -, 3/4/01, 13:55:36, W3SVC1, SRV, 5.6.7.8, 120, 300, 2326, 200, 0, GET, /a.html, q=1,\n",
     "quorix: Warning F: Microsoft logfile with ambiguous dates: use LOGFORMAT MICROSOFT-NA or LOGFORMAT "
     "MICROSOFT-INT\n"},
    {"format=%Ses->client.ip%\n", "F:   Detect that it's in Netscape format\n"},
    {"03/14/01 13:55:36\th\tv\tj\tu\tj\t/a\tref\tj\tbr\t200\t99\t7\n",
     "F:   Detect that it's in WebSite format (North American dates)\n"},
    {"14/03/01 13:55:36\th\tv\tj\tu\tj\t/a\tref\tj\tbr\t200\t99\t7\n",
     "F:   Detect that it's in Website format (international dates)\n"},
    {"03/04/01 13:55:36\th\tv\tj\tu\tj\t/a\tref\tj\tbr\t200\t99\t7\n",
     "quorix: Warning F: WebSite logfile with ambiguous dates: use LOGFORMAT WEBSITE-NA or LOGFORMAT WEBSITE-INT\n"},
    {"http://a/b -> /c.html\n", "F:   Detect that it's in referrer log format\n"},
    {"[10/Oct/2000:13:55:36 -0700] Mozilla/4.0\n", "F:   Detect that it's in browser log format\n"},
    {"[10/Oct/2000:13:55:36] Mozilla/4.0\n", "F:   Detect that it's in browser log format\n"},
    {"#Software: Microsoft Internet Information Services 5.0\n",
     "F:   Detect that it's in Microsoft's version of extended format\n"},
    {"#Version: 1.0\r\n#Software: Microsoft Internet Information Server 4.0\n",
     "F:   Detect that it's in Microsoft's version of extended format\n"},
    {"#Version: 1.0\n#Software: WebSTAR/4.2\n", "F:   Detect that it's in extended format (WebSTAR server)\n"},
    {"#Software: WebSTAR/4.2\n", "F:   Detect that it's in extended format (WebSTAR server)\n"},
    {"#Version: 1.0\n#Date: 2001-03-14\n", "F:   Detect that it's in W3 extended format\n"},
    {"1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" 200 1\n",
     "F:   Detect that it's in common log format\n"},
    {"1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET /a\" HTTP/1.0\" 200 1\n",
     "F:   Detect that it's in Microsoft's broken common log format\n"},
    {"1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" 200 1 \"http://r/\" \"Moz\"\n",
     "F:   Detect that it's in NCSA combined format\n"},
    {"1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" 200 1 \"http://r/\"\n", ""},
    {"h - [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" 200 1\n", ""},
    {"just some text\n", ""},
    {"\n", ""},
};

TEST_F(Detection, TheFirstLineChoosesTheFormatInOrder) {
  for (const DetectionCase& c : kDetectionCases) {
    // Each case gets its own capture, so that its text is compared without the messages of the
    // cases before it.
    CapturedErrors one;
    plain_messages();
    read(c.first_line);
    std::string expected = c.messages;
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // "F:". An empty text or one that starts with "quorix:" means that no format was chosen, and
    // kCannot must follow.
    bool detects = expected.rfind("F:", 0) == 0;
    if (!detects) expected += kCannot;
    EXPECT_EQ(one.text(), expected) << c.first_line;
  }
}

TEST_F(Detection, TheDetectedFormatReadsTheFirstLineAgain) {
  Lines lines = read(
      "1.2.3.4 - bob [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" 200 1 \"http://r/\" \"Moz\"\n"
      "5.6.7.8 - - [11/Oct/2000:13:55:36 -0700] \"GET /b HTTP/1.0\" 404 1 \"-\" \"-\"\n");
  // The line that decided counts once for the detection, then is parsed.
  EXPECT_EQ(lines, (Lines{"r=/a u=bob f=http://r/ B=Moz S=1.2.3.4 2000-10-10 13:55 c=200 b=1",
                          "r=/b u=- f=- B=- S=5.6.7.8 2000-10-11 13:55 c=404 b=1"}));
  // Detection must leave the list it chose in the entry itself, as the same list the run is
  // reading with, not a copy.
  EXPECT_EQ(entry.formats, g_run.current_formats);
}

// The second line is a good common log line, yet nothing is recorded: detection has one try, on
// the first line, and doesn't go on to look for a line it knows.
TEST_F(Detection, AFirstLineThatCannotBeToldEndsTheFile) {
  EXPECT_EQ(read("what is this\n1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" 200 1\n"), Lines{});
  EXPECT_EQ(messages(), kCannot);
}

// `translated` is format text or, where the header names a whole format, a built-in name such as
// COMMON.
struct HeaderCase {
  const char* formats;
  const char* header;
  const char* translated;
};

// The same field can translate differently by format: time-taken gives %t in EXTENDED but %T in
// MS-EXTENDED. Where two fields could fill one item, one is taken and the other becomes %j: cs-uri
// gives way to cs-uri-stem, and URL to cs-uri. Extended names match in either case, but Netscape's
// %ses->client.ip% is not %Ses->client.ip% and becomes %j. A tab or a run of spaces separates
// extended fields just as one space does.
const HeaderCase kHeaderCases[] = {
    // Microsoft: the lone %s is the host once compiled.
    {"MS-EXTENDED", "#Fields: date time c-ip cs-method cs-uri-stem sc-status\n",
     "%Y-%m-%d%w%h:%n:%j%w%s%w%j%w%r%w%c"},
    {"EXTENDED", "#Fields: cs-uri cs-uri-stem\n", "%j%w%r"},
    {"EXTENDED", "#Fields: CS-URI CS-URI-STEM CS-URI\n", "%j%w%r%w%j"},
    {"EXTENDED", "#Fields: time-taken cs(Referer) cs(User-Agent) cs-host\n", "%t%w\"%f\"%w\"%B\"%w%v"},
    {"MS-EXTENDED", "#Fields: time-taken cs(Referer) cs(User-Agent) cs-host\n", "%T%w%f%w%A%w%v"},
    {"WEBSTAR-EXTENDED", "#Fields: time-taken cs-host c-dns cs(host) s-ip\n", "%t%w%j%w%S%w\"%v\"%w%j"},
    {"EXTENDED", "#Fields: c-ip\tcs-ip  sc-bytes bytes cs(cookie) cs-username\n", "%s%w%j%w%j%w%b%w%j%w%u"},
    {"WEBSTAR", "!!LOG_FORMAT DATE TIME RESULT URL BYTES_SENT hostname referer agent transfer_time\n",
     "%m/%d/%y\t%W%h:%n:%j\t%C\t%r\t%b\t%S\t%f\t%B\t%t"},
    {"WEBSTAR", "!!LOG_FORMAT URL cs-uri status result search_args cs(host) host\n", "%j\t%r\t%c\t%j\t%q\t\"%v\"\t%j"},
    {"WEBSTAR", "!!LOG_FORMAT COMMON_LOG_FORMAT\n", "COMMON"},
    {"NETSCAPE",
     "format=%Ses->client.ip% - %Req->vars.auth-user% [%SYSDATE%] \"%Req->reqpb.clf-request%\" "
     "%Req->srvhdrs.clf-status% %Req->srvhdrs.content-length% %Req->vars.p2c-cl%\n",
     "%S - %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r%wHTTP%j\" %c %b %j"},
    {"NETSCAPE", "format=%ses->client.ip% %Req->headers.referer%\n", "%j %f"},
};

TEST_F(Detection, HeadersTranslateToFormatText) {
  for (const HeaderCase& c : kHeaderCases) {
    read(c.header, c.formats);
    // The expected text is turned into a listing too, so both sides are compared in the form that
    // compiled formats are listed in.
    std::string translated = listed_format_of(c.translated);
    EXPECT_EQ(last_listed_lines(entry.formats, translated), translated) << c.header;
  }
  // The capture spans all the cases, so this one check shows that no header drew a warning. The
  // formats are named, not AUTO, so no detection message is due either.
  EXPECT_EQ(messages(), "");
}

// Five lines go in and three come out, as the two #Fields lines are recorded as nothing. The
// second replaces the first in mid-file: the last line has only a file and a time, and would not
// fit the six fields declared before.
TEST_F(Detection, HeaderDefinedFormatsReadTheLinesThatFollow) {
  Lines lines = read(
      "#Software: Microsoft Internet Information Services 5.0\r\n"
      "#Fields: date time c-ip cs-method cs-uri-stem sc-status\r\n"
      "2001-03-14 13:55:36 1.2.3.4 GET /a.html 200\r\n"
      "#Fields: cs-uri-stem time-taken\r\n"
      "/b.html 250\r\n");
  // The comment line is read by the comment format; the headers define formats.
  EXPECT_EQ(lines, (Lines{"(no items)", "r=/a.html S=1.2.3.4 2001-03-14 13:55 c=200", "r=/b.html t=250"}));
  EXPECT_EQ(messages(), detected("Microsoft's version of extended format"));
}

// The header serves twice: it makes detection choose WebSTAR, then, read again, it switches the
// reader to the common format. It leaves no record of its own.
TEST_F(Detection, AWebstarHeaderOfTheCommonFormatReadsCommonLines) {
  Lines lines = read(
      "!!LOG_FORMAT COMMON_LOG_FORMAT\n"
      "h - - [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" 200 1\n");
  EXPECT_EQ(lines, (Lines{"r=/a u=- S=h 2000-10-10 13:55 c=200 b=1"}));
}

TEST_F(Detection, ANetscapeHeaderReadsItsLines) {
  Lines lines = read(
      "format=%Ses->client.ip% - %Req->vars.auth-user% [%SYSDATE%] \"%Req->reqpb.clf-request%\" "
      "%Req->srvhdrs.clf-status%\n"
      "1.2.3.4 - bob [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" 304\n");
  EXPECT_EQ(lines, (Lines{"r=/a u=bob S=1.2.3.4 2000-10-10 13:55 c=304"}));
}

// The start of the line is enough to detect Netscape, so the detection message comes first. The
// failure shows only when the fields are translated, and then the file is given up before its
// second line.
TEST_F(Detection, ANetscapeFieldWithoutItsClosingPercentCannotBeRead) {
  EXPECT_EQ(read("format=%Ses->client.ip% %Req->headers.referer\nline\n"), Lines{});
  EXPECT_EQ(messages(), detected("Netscape format") + kCannot);
}

// A header with no fields defines no format, so the data line after it is corrupt, while #Remark
// is still read as a comment. The warning is about the header; the corrupt line adds no message
// under the classes set here.
TEST_F(Detection, AHeaderWithoutUsableFieldsLeavesOnlyTheHeaderFormats) {
  Lines lines = read("#Fields:\n2001-03-14 x\n#Remark\n", "EXTENDED");
  EXPECT_EQ(lines, (Lines{"corrupt@0", "(no items)"}));
  EXPECT_EQ(messages(),
            "quorix: Warning C: Ignoring corrupt format line in logfile\n"
            "quorix: ...cont..:   (reason: no item codes are present)\n");
}

TEST_F(Detection, AHeaderLongerThanTheBufferDoesNotMatch) {
  // With its name and line end the header has 40010 bytes, and the corrupt record shows 32768,
  // short of its end.
  std::string header = "#Fields: " + std::string(40000, 'x') + "\n";
  Lines lines = read(header + "#x\n", "EXTENDED");
  // The comment after the long header is still read, so reading recovers. Only the first and last
  // records are checked, which leaves open how many the rest of the header makes.
  EXPECT_EQ(lines.back(), "(no items)");
  EXPECT_EQ(lines.front(), "corrupt@32768");
}

}  // namespace
