/*
 * Feeds small logfiles to the line reader and compares what each line gave, written as one string
 * of fields or as "corrupt@" and a column. The tables pair a format with a line and its expected
 * string, and go through the fixture's read, which compiles the format and hands an entry to the
 * recorder. Other tests call parse_line themselves, to see its verdict, the string pools and the
 * state that one reader keeps between lines. The later tests place lines across the end of the
 * buffer, where an item has to be read on after a refill.
 */
#include "input/line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/mem_pool.h"
#include "config/config_reader.h"
#include "input/builtin_formats.h"
#include "input/format_lists.h"
#include "input/header_formats.h"
#include "line_recorder.h"
#include "records/line_fields.h"
#include "records/run_values.h"
#include "test_support.h"

namespace {

// Each test starts from fresh settings, and the errors reported while it runs are captured. The
// two read functions differ only in who compiles the formats: read takes one format text,
// read_with a list that may hold several.
class LineReader : public ::testing::Test {
 protected:
  void SetUp() override { s = &fresh_settings(); }
  // Reads `data` as a logfile whose formats are `formats` (a built-in name
  // or a format string) and returns what each line gave.
  Lines read(const char* formats, const std::string& data, bool in_memory = false) {
    FormatList* list = nullptr;
    std::string text = formats;
    EXPECT_EQ(add_formats(list, text.data()), kFormatCompiled) << formats;
    return read_with(list, data, in_memory);
  }
  Lines read_with(FormatList* list, const std::string& data, bool in_memory = false) {
    // The entry only points at the name and the formats, so both have to live until the recorder
    // has returned its lines.
    LogfileEntry entry;
    char name[] = "test.log";
    entry.name = name;
    entry.formats = list;
    return read_recorded_lines(*s, entry, data, in_memory);
  }
  Settings* s = nullptr;
  CapturedErrors errors;
};

// One row: the format, the raw line with its line end, and the single string it must give. In
// "corrupt@7" the number is the offset in the line at which the format stopped fitting, counted
// from 0.
struct LineCase {
  const char* formats;
  const char* line;
  const char* expected;
};

const char kClfDate[] = "[10/Oct/2000:13:55:36 -0700]";

// What each built-in format makes of its own sample line: the fields it
// reads or, for the formats of a header, the format text the header defines.
struct SampleReading {
  const char* format;
  const char* fields;   // null for a header, which is no line of its own
  const char* defines;  // for a header
};

const SampleReading kSampleReadings[] = {
    {"DEFAULT", "r=/a.html u=- S=1.2.3.4 2000-10-10 13:55 c=200 b=2326", nullptr},
    {"AUTO", "r=/a.html u=- S=1.2.3.4 2000-10-10 13:55 c=200 b=2326", nullptr},
    {"COMMON", "r=/a?b=1 u=- S=h 2000-10-10 13:55 c=200 b=12", nullptr},
    {"MS-COMMON", "r=/a u=- S=h 2000-10-10 13:55 c=200 b=12", nullptr},
    {"COMBINED", "r=/a.html u=- f=http://x.org/?q=a b B=Moz/4.0 (X) S=1.2.3.4 2000-10-10 13:55 c=200 b=2326",
     nullptr},
    {"MICROSOFT-NA", "v=5.6.7.8 r=/a.html u=- S=1.2.3.4 2001-03-14 13:55 c=200 b=2326 t=120", nullptr},
    {"MICROSOFT-INT", "v=5.6.7.8 r=/a.html u=- S=1.2.3.4 2001-03-14 13:55 c=200 b=2326 t=120", nullptr},
    {"WEBSITE-NA", "v=v r=/a u=u f=ref B=br S=h 2001-03-14 13:55 c=200 b=99 t=7", nullptr},
    {"WEBSITE-INT", "v=v r=/a u=u f=ref B=br S=h 2001-03-14 13:55 c=200 b=99 t=7", nullptr},
    {"WEBSTAR", nullptr, "%m/%d/%y\t%W%h:%n:%j\t%C\t%r\t%b"},
    {"EXTENDED", nullptr, "%Y-%m-%d%w%h:%n:%j%w%s%w%j%w%r%w%c%w%b"},
    {"MS-EXTENDED", nullptr, "%Y-%m-%d%w%h:%n:%j%w%s%w%u%w%j%w%r%w%c%w%A"},
    {"WEBSTAR-EXTENDED", nullptr, "%Y-%m-%d%w%h:%n:%j%w%s%w%r%w%c%w%b"},
    {"NETSCAPE", nullptr, "%S - %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r%wHTTP%j\" %c %b"},
    {"BROWSER", "B=Mozilla/4.08 [en] (X11) 2000-10-10 13:55", nullptr},
    {"REFERRER", "r=/d.html f=http://a b/c 2000-10-10 13:55", nullptr},
    {"REFERER", "r=/d.html f=http://a/b->c", nullptr},
};

// Finds the row by comparing text, not pointers. A null result means that a built-in format has no
// row here, which the caller turns into a test failure.
const SampleReading* reading_of(const char* format) {
  for (const SampleReading& reading : kSampleReadings) {
    if (std::string(reading.format) == format) return &reading;
  }
  return nullptr;
}

TEST_F(LineReader, EveryBuiltinFormatReadsItsOwnSample) {
  // The loop runs over the reader's own table, so a format added there fails this test until
  // kSampleReadings has a row for it.
  for (const BuiltinFormat& row : std::span(kBuiltinFormats, kBuiltinFormatCount)) {
    const SampleReading* expected = reading_of(row.name);
    ASSERT_NE(expected, nullptr) << row.name << ": no reading of its sample listed here";
    Lines lines = read(row.name, std::string(row.sample) + "\n");
    if (expected->fields != nullptr) {
      EXPECT_EQ(lines, Lines{expected->fields}) << row.name;
    } else {
      // A header gives no line of its own; its effect is the format left in g_run.current_formats.
      // The expected text goes through listed_format_of first, so that both sides are compared in
      // the same written form.
      EXPECT_EQ(lines, Lines{}) << row.name;
      std::string defined = listed_format_of(expected->defines);
      EXPECT_EQ(last_listed_lines(g_run.current_formats, defined), defined) << row.name;
    }
  }
}

// The built-in formats on lines at their edges.
const LineCase kBuiltinEdgeLines[] = {
    {"COMBINED", "h - bob [01/Jan/2000:00:00:00 +0000] \"GET /a\" 404 - \"-\" \"-\"\n",
     "r=/a u=bob f=- B=- S=h 2000-01-01 00:00 c=404 b=0"},
    {"COMBINED", "h - - [10/Oct/2000:13:55:36 -0700] \"/a\" 304 0 \"\" \"\"\n",
     "r=/a u=- f= B= S=h 2000-10-10 13:55 c=304 b=0"},
    {"COMBINED", "h - - [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" 600 0 \"-\" \"-\"\n", "corrupt@53"},
    {"COMBINED", "h - - [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" 200 0\n", "corrupt@58"},
    // A quote inside the request: only the format with the request alone fails on it.
    {"COMMON", "h - - [10/Oct/2000:13:55:36 -0700] \"GET /a\" HTTP/1.1\" 200 12\n",
     "r=/a\" u=- S=h 2000-10-10 13:55 c=200 b=12"},
    {"%S \"%r\" %c", "h \"GET /a\" HTTP/1.1\" 200\n", "corrupt@11"},
    {"MICROSOFT-NA", "1.2.3.4, -, 3/14/01, 13:55:36, junk\n", "u=- S=1.2.3.4 2001-03-14 13:55"},
    {"REFERER", "http://a/b->c -> /d.html\r\n", "r=/d.html f=http://a/b->c"},
    {"REFERRER", "http://a/b /d.html\n", "corrupt@18"},
};

// The columns can be counted in the lines: in the COMBINED line with status 600 the code begins at
// offset 53, and in the one that stops after "200 0" the line end is at 58, where a space and a
// quote should follow. The REFERRER line has no arrow, so its first string runs to the line end at
// 18.
TEST_F(LineReader, BuiltinFormatsAtTheirEdges) {
  for (const LineCase& c : kBuiltinEdgeLines) EXPECT_EQ(read(c.formats, c.line), Lines{c.expected}) << c.line;
}

// Some limits these rows fix: year 69 is 2069 and 70 is 1970; a status runs from 100's digits up
// to 599, and "-" counts as 200. %t reads seconds and gives thousandths, cutting further digits
// (1.2345 gives 1234) and stopping at 1000000, while %T keeps its number as read. A number too
// large for %T makes the line corrupt at the number's first digit.
const LineCase kItemLines[] = {
    // Days and hours: a leading space or a single digit.
    {"%d/%M/%Y:%h:%n %r", " 5/jan/2000: 7:09 x\n", "r=x 2000-01-05 07:09"},
    {"%d/%M/%Y:%h:%n %r", "5/JAN/2000:7:09 x\n", "r=x 2000-01-05 07:09"},
    {"%d/%M/%Y:%h:%n %r", "05/Dec/2000:23:59 x\n", "r=x 2000-12-05 23:59"},
    {"%d/%M/%Y:%h:%n %r", "05/Dez/2000:23:59 x\n", "corrupt@3"},
    {"%d/%M/%Y:%h:%n %r", "05/Dec/200:23:59 x\n", "corrupt@7"},
    {"%d/%M/%Y:%h:%n %r", "05/Dec/2000:23:5 x\n", "corrupt@15"},
    // Months as numbers: never zero; 13 is left to the date check.
    {"%m/%d/%y %h:%n %r", "13/01/69 00:00 x\n", "r=x 2069-13-01 00:00"},
    {"%m/%d/%y %h:%n %r", "1/01/70 00:00 x\n", "r=x 1970-01-01 00:00"},
    {"%m/%d/%y %h:%n %r", "0/01/70 00:00 x\n", "corrupt@0"},
    {"%m/%d/%y %h:%n %r", "00/01/70 00:00 x\n", "corrupt@0"},
    {"%m/%d/%y %h:%n%a %r", "1/01/70 12:30P x\n", "r=x 1970-01-01 12:30 ampm=p"},
    {"%m/%d/%y %h:%n%a %r", "1/01/70 12:30x x\n", "corrupt@13"},
    // Status codes.
    {"%c %r", "- x\n", "r=x c=200"},
    {"%c %r", "599 x\n", "r=x c=599"},
    {"%c %r", "600 x\n", "corrupt@0"},
    {"%c %r", "099 x\n", "corrupt@0"},
    {"%c %r", "20 x\n", "corrupt@0"},
    {"%C %r", "OK_done x\n", "r=x c=200"},
    {"%C %r", "Error x\n", "r=x c=1000"},
    {"%C %r", "ERR! x\n", "r=x c=404"},
    {"%C\t%r", "not modified\tx\n", "r=x c=304"},
    {"%C\t%r", "get failed\tx\n", "r=x c=499"},
    {"%C %r", " x\n", "corrupt@0"},
    // Bytes and times.
    {"%b %r", "- x\n", "r=x b=0"},
    {"%b %r", "123456789012345 x\n", "r=x b=123456789012345"},
    {"%t %r", "0.25 x\n", "r=x t=250"},
    {"%t %r", "12 x\n", "r=x t=12000"},
    {"%t %r", "1.2345 x\n", "r=x t=1234"},
    {"%t %r", "1234.5 x\n", "r=x t=1000000"},
    {"%t %r", "7. x\n", "r=x t=7000"},
    {"%t %r", ".5 x\n", "corrupt@0"},
    {"%T %r", "214748363 x\n", "r=x t=214748363"},
    {"%T %r", "2147483639 x\n", "r=x t=2147483639"},
    {"%T %r", "21474836400 x\n", "corrupt@0"},
    {"%U %r", "1000000000 x\n", "r=x U=1000000000"},
    // Strings: a space separator runs through tabs; %w stops at either.
    {"%S %r", "a\tb c\n", "r=c S=a\tb"},
    {"%S%w%r", "a\tb c\n", "r=b c S=a"},
    {"%S%w%r", "a \t  b\n", "r=b S=a"},
    {"%S %W%r", "a \t b\n", "r=b S=a"},
    {"%S %W%r", "a b\n", "r=b S=a"},
    {"%A %r", "Mozilla+4.0+(X) x\n", "r=x B=Mozilla 4.0 (X)"},
    {"%S %r", "\xff\xfe\xc3( \xe2\x82\n", "r=\xe2\x82 S=\xff\xfe\xc3("},
    {"%S %r", "a%b c\n", "r=c S=a%b"},
    {"%S%%%r", "a%b\n", "r=b S=a"},
    {"%S \\\\%r", "a \\b\n", "r=b S=a"},
    {"%S %s %r", "- 10.0.0.1 /x\n", "r=/x S=-"},
};

TEST_F(LineReader, ItemsReadWhatTheyAccept) {
  for (const LineCase& c : kItemLines) {
    EXPECT_EQ(read(c.formats, c.line), Lines{c.expected}) << c.formats << " on " << c.line;
  }
}

TEST_F(LineReader, ANulByteMakesTheLineCorrupt) {
  // The length is given because the NUL would otherwise end the string after "a". The second line
  // shows that reading goes on normally after the corrupt one.
  std::string data("a\0b c\nd e\n", 10);
  EXPECT_EQ(read("%S %r", data), (Lines{"corrupt@1", "r=e S=d"}));
}

TEST_F(LineReader, EveryLineEndIsALineEndAndBlankLinesAreSkipped) {
  // A line of two spaces is not blank: it is tried and fails at column 1. Spaces after the last
  // number are accepted, as in "e 5  ".
  EXPECT_EQ(read("%S %b", "a 1\r\nb 2\nc 3\rd 4\n\n\r\n  \ne 5  \n"),
            (Lines{"S=a b=1", "S=b b=2", "S=c b=3", "S=d b=4", "corrupt@1", "S=e b=5"}));
  // Here %r runs up to the line end, so a final "d 4" without one stops inside the item, at column
  // 3.
  EXPECT_EQ(read("%S %r", "a 1\r\nb 2\r\rc 3\rd 4"), (Lines{"r=1 S=a", "r=2 S=b", "r=3 S=c", "corrupt@3"}));
}

TEST_F(LineReader, ALastLineWithoutLineEndIsCorruptOrDropped) {
  // Ending inside an item, the line is corrupt; ending where an item
  // starts, it is the end of the input.
  EXPECT_EQ(read("%S %b", "a 1\nb"), (Lines{"S=a b=1", "corrupt@1"}));
  // The number itself is complete and only the line end is missing, so the input ends between
  // items and the line is dropped without being called corrupt.
  EXPECT_EQ(read("%S %b", "a 1\nb 2"), (Lines{"S=a b=1"}));
  EXPECT_EQ(read("%S %b", "a 1\nb "), (Lines{"S=a b=1"}));
  EXPECT_EQ(read("COMBINED", "h - - [10/Oct/2000:13:55:36 -0700] \"GET /a\" 200 1 \"-\" \"-\""), Lines{});
}

TEST_F(LineReader, AnEmptyFileHasNoLines) {
  // An empty input must give neither a line nor a corrupt one, whichever kind of stream it is read
  // from.
  EXPECT_EQ(read("COMBINED", ""), Lines{});
  EXPECT_EQ(read("COMBINED", "", true), Lines{});
}

TEST_F(LineReader, StreamsInMemoryAreReadThroughStdio) {
  EXPECT_EQ(read("%S %b", "a 1\nb 2\n", true), (Lines{"S=a b=1", "S=b b=2"}));
}

TEST_F(LineReader, AFailedFormatLeavesNothingInThePools) {
  FormatList* list = nullptr;
  std::string first = "%S %u %r %b";
  std::string second = "%S %r";
  add_formats(list, first.data());
  add_formats(list, second.data());
  auto reader = std::make_unique<LogReader>();
  LineFields& fields = reader->fields;
  std::string probe_text = "probe";
  // With a string already in each pool, carve_end stands at a place worth going back to, and a
  // rollback that went too far could overwrite the probe.
  char* probe = pool_copy(fields.pools[kHostItem], probe_text.data(), probe_text.size());
  pool_copy(fields.pools[kUserItem], probe_text.data(), probe_text.size());
  char* end_before = fields.pools[kHostItem].carve_end;
  char* user_before = fields.pools[kUserItem].carve_end;
  // The first format carves the host and user, then fails on the bytes.
  std::string data = "host user /file x\n";
  // The stream reads from the string's own memory, so data has to outlive it.
  std::FILE* stream = fmemopen(data.data(), data.size(), "rb");
  LineVerdict verdict = parse_line(*reader, stream, *list);
  EXPECT_EQ(verdict.verdict, Verdict::kCorrupt);
  // In "host user /file x" the last word begins at offset 16, where %b finds no number.
  EXPECT_EQ(verdict.column, 16);
  EXPECT_EQ(fields.pools[kHostItem].carve_end, end_before);
  EXPECT_EQ(fields.pools[kUserItem].carve_end, user_before);
  EXPECT_EQ(fields.strings[kHostItem], nullptr);
  EXPECT_STREQ(probe, "probe");
  // The second format then parses the same line from its start.
  EXPECT_EQ(parse_line(*reader, stream, *list->next).verdict, Verdict::kParsed);
  EXPECT_STREQ(fields.strings[kHostItem], "host");
  EXPECT_STREQ(fields.strings[kFileItem], "user /file x");
  std::fclose(stream);
}

// Two readers on two logfiles, a line of each in turn: each reads its own
// file as if it were alone, buffer, fields, remembered date and all. The
// lines are long enough that each reader refills its buffer many times
// while the other stands in the middle of its own.
TEST_F(LineReader, TwoReadersInterleavedEachReadTheirOwnFile) {
  // Everything one side needs, with a reader of its own. Each file is read twice, first alone for
  // the reference and then in turns with the other.
  struct File {
    const char* formats;
    std::string data;
    std::unique_ptr<LogReader> reader = std::make_unique<LogReader>();
    FormatList* list = nullptr;
    std::FILE* stream = nullptr;
    Lines alone;
    Lines interleaved;
  };
  File files[2];
  files[0].formats = "COMBINED";
  files[1].formats = "%S %r %b";
  // The padding repeats every 61 lines in one file and every 89 in the other, so the two buffers
  // run out at different moments. Days go from 10 to 14 and minutes from 10 to 59, which makes a
  // date remembered from the wrong line visible.
  for (int i = 0; i < 2000; ++i) {
    std::string n = std::to_string(i);
    files[0].data += "h" + n + " - u [1" + std::to_string(i / 400) + "/Oct/2000:13:" + std::to_string(10 + i % 50) +
                     ":36 -0700] \"GET /a" + n + std::string(static_cast<std::size_t>(i % 61), 'a') +
                     " HTTP/1.0\" 200 " + n + " \"http://r/" + n + "\" \"B" + n + "\"\n";
    files[1].data += "s" + n + " /b" + std::string(static_cast<std::size_t>(i % 89), 'b') + " " + n + "\r\n";
  }
  // Copies the fields into one string, with an empty place for each string the format did not set.
  // This must happen before the line's strings are released.
  auto describe = [](const LineFields& f) {
    std::string out;
    for (int k = 0; k < kItemKinds; ++k) out += std::string(f.strings[k] != nullptr ? f.strings[k] : "") + "|";
    return out + std::to_string(f.day) + "/" + std::to_string(f.month) + " " + std::to_string(f.hour) + ":" +
           std::to_string(f.minute) + " " + std::to_string(f.status) + " " + std::to_string(f.bytes);
  };
  // Reads one line and returns false at the end of the input. The order matters: the fields are
  // described first, then the reader moves on and the strings go back to their pools.
  auto next_line = [&describe](File& file, Lines& into) {
    LineVerdict verdict = parse_line(*file.reader, file.stream, *file.list);
    if (verdict.verdict == Verdict::kEndOfInput) return false;
    into.push_back(verdict.verdict == Verdict::kParsed ? describe(file.reader->fields) : "corrupt");
    start_next_line(*file.reader);
    release_line_strings(file.reader->fields);
    return true;
  };
  for (File& file : files) {
    std::string text = file.formats;
    add_formats(file.list, text.data());
    file.stream = fmemopen(file.data.data(), file.data.size(), "rb");
    mark_line_pools(file.reader->fields);
    while (next_line(file, file.alone)) {
    }
    // The second pass needs the stream at its start again and a reader that remembers nothing of
    // the first pass, with its pools marked anew before the first line.
    std::rewind(file.stream);
    file.reader = std::make_unique<LogReader>();
    mark_line_pools(file.reader->fields);
  }
  for (bool more = true; more;) {
    more = false;
    // The call stands on the left of the "or" so that it is made for each file in each round; with
    // more on the left, a true value would skip the second file.
    for (File& file : files) more = next_line(file, file.interleaved) || more;
  }
  for (File& file : files) {
    // Two equally short lists would also compare equal, so the count is checked first.
    ASSERT_EQ(file.alone.size(), 2000u) << file.formats;
    EXPECT_EQ(file.interleaved, file.alone) << file.formats;
    std::fclose(file.stream);
  }
  EXPECT_EQ(files[0].alone[7], "|/a7aaaaaaa|u|http://r/7|B7|h7|10/9 13:17 200 7.000000");
  EXPECT_EQ(files[1].alone[5], "|/bbbbbb||||s5|0/0 0:0 0 5.000000");
}

// Lines of every length around the buffer's size, so that lines and line
// ends straddle each refill.
std::string numbered_lines(int count, const char* line_end) {
  std::string data;
  for (int i = 0; i < count; ++i)
    data += "h" + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 97), 'p') + "/" +
            std::to_string(i) + " " + std::to_string(i) + line_end;
  return data;
}

std::vector<std::string> numbered_expectation(int count, bool with_bytes) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    std::string file = std::string(static_cast<std::size_t>(i % 97), 'p') + "/" + std::to_string(i);
    std::string bytes = with_bytes ? " b=" + std::to_string(i) : "";
    std::string host = "S=h" + std::to_string(i);
    out.push_back(with_bytes ? "r=" + file + " " + host + bytes : "r=" + file + " " + std::to_string(i) + " " + host);
  }
  return out;
}

TEST_F(LineReader, LinesStraddlingTheBufferEndReadTheSame) {
  // The padding alone is over 140000 bytes, so the buffer is refilled several times. With "\r\n" a
  // refill may fall between the two characters, which must still count as one line end.
  for (const char* line_end : {"\n", "\r\n", "\r"}) {
    std::string data = numbered_lines(3000, line_end);
    EXPECT_EQ(read("%S %r %b", data), numbered_expectation(3000, true)) << "line end " << int(line_end[0]);
    // A string that ends the line takes the line end with it, even across a refill.
    EXPECT_EQ(read("%S %r", data), numbered_expectation(3000, false)) << "line end " << int(line_end[0]);
  }
}

// Items that read past a stop byte, or to no fixed length, each with a line
// whose item starts well before the refill margin (so that parse_line does
// not refill ahead of it).
const LineCase kLookAheadLines[] = {
    {"%F -> %r", "http://a/b c/d+e/f-g/h>i/j -k/l/m/n/o/p/q -> /d.html\n",
     "r=/d.html f=http://a/b c/d+e/f-g/h>i/j -k/l/m/n/o/p/q"},
    {"%F\t->\t%r", "http://a/b\tc/d\t-/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s\t->\t/d\n",
     "r=/d f=http://a/b\tc/d\t-/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s"},
    {"%U %r", "0000000000000000000000000000000000001000000000 x\n", "r=x U=1000000000"},
    {"%T %r", "0000000000000000000000000000000000002147483639 x\n", "r=x t=2147483639"},
    {"%t %r", "000000000000000000000000000000000000000.5 x\n", "r=x t=1000000"},
    {"%t %r", "1.0000000000000000000000000000000000000005 x\n", "r=x t=1000"},
    {"%t %r", "1234567890123456789012345678901234567890. x\n", "r=x t=1000000"},
    {"%b %r", "0000000000000000000000000000000000000000123 x\n", "r=x b=123"},
    {"%S%w%r", "a                                          b\n", "r=b S=a"},
    {"%S %W%r", "a \t \t \t \t \t \t \t \t \t \t \t \t \t \t \t \t \t \t \t \t b\n", "r=b S=a"},
    {"%S %b", "a 1                                               \r\n", "S=a b=1"},
};

TEST_F(LineReader, ItemsReadTheSameWhereverTheBufferEnds) {
  for (const LineCase& c : kLookAheadLines) {
    std::string line = c.line;
    FormatList* list = nullptr;
    std::string text = c.formats;
    // The filler line does not fit the first format, so this second one takes it and gives "(no
    // items)". It would also take the real line if the first format failed there, and the
    // comparison would show that.
    std::string anything = "%j";
    add_formats(list, text.data());
    add_formats(list, anything.data());
    // The first buffer ends at every byte of the line from past the margin on.
    for (std::size_t end = 31; end <= line.size(); ++end) {
      // Filler and newline together take kLineBufferSize - end bytes, so exactly the first end
      // bytes of the line are in the first fill. The refill mark lies 30 bytes before the end of
      // the data, so from 31 on the line starts ahead of it.
      std::string before(static_cast<std::size_t>(kLineBufferSize) - end - 1, 'x');
      EXPECT_EQ(read_with(list, before + "\n" + line), (Lines{"(no items)", c.expected}))
          << c.formats << " on " << line << " with the buffer ending at " << end;
    }
  }
}

TEST_F(LineReader, LinesLongerThanTheBufferAreCorruptInPieces) {
  std::string long_line(40000, 'x');
  // The 40000 bytes come as one full buffer of 32768 and a rest of 7232, each reported as a
  // corrupt line.
  EXPECT_EQ(read("%S %b", long_line + "\na 1\n"), (Lines{"corrupt@32768", "corrupt@7232", "S=a b=1"}));
  std::string huge(3000000, 'y');
  huge[1000] = ' ';
  Lines pieces = read("%S %b", "a 1\n" + huge + "\nb 2\n");
  // 3000000 / 32768 is a little over 91.5, so the long line makes 92 pieces, with one good line on
  // either side. In the first piece %S ends at the space at 1000 and %b fails on the letter after
  // it.
  ASSERT_EQ(pieces.size(), 2u + 92u);
  EXPECT_EQ(pieces.front(), "S=a b=1");
  EXPECT_EQ(pieces.back(), "S=b b=2");
  EXPECT_EQ(pieces[1], "corrupt@1001");
  for (std::size_t i = 2; i + 1 < pieces.size(); ++i) EXPECT_EQ(pieces[i].rfind("corrupt@", 0), 0u) << i;
}

TEST_F(LineReader, AFormatThatFailsSaysHowFarItGot) {
  std::string data("ab\0cd\r\nnext\n", 12);
  std::FILE* stream = fmemopen(data.data(), data.size(), "rb");
  auto reader = std::make_unique<LogReader>();
  FormatList* list = nullptr;
  std::string text = "%S";
  add_formats(list, text.data());
  LineVerdict verdict = parse_line(*reader, stream, *list);
  EXPECT_EQ(verdict.verdict, Verdict::kCorrupt);
  // The string item stops at the NUL, which is at offset 2 and is no line end.
  EXPECT_EQ(verdict.column, 2);
  std::fclose(stream);
}

}  // namespace
