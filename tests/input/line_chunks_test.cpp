#include "input/line_chunks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "input/format_lists.h"
#include "line_recorder.h"
#include "test_support.h"

namespace {

const std::string kLine = "h - - [10/Oct/2000:13:55:36 -0700] \"GET /a HTTP/1.0\" 200 12";

// Every kind of line end the reader meets, a line no buffer holds whole, a
// NUL byte, and a last line without its end.
std::string fixture() {
  std::string data;
  data += kLine + "\n";
  data += kLine + "\r";                   // a CR-only end
  data += kLine + "\r\n\r\n\n";           // blank lines after it
  data += "not a line\n";
  data += std::string(40000, 'x') + "\n";  // longer than the line window
  data += kLine + "\n";
  data += kLine.substr(0, 10) + std::string(1, '\0') + kLine.substr(10) + "\n";
  data += kLine + "\n\n";
  data += kLine;                           // no line end
  return data;
}

class LineChunks : public ::testing::Test {
 protected:
  void SetUp() override { s = &fresh_settings(); }
  Lines read(const std::string& data) {
    FormatList* list = nullptr;
    std::string text = "COMMON";
    EXPECT_EQ(add_formats(list, text.data()), kFormatCompiled);
    LogfileEntry entry;
    char name[] = "test.log";
    entry.name = name;
    entry.formats = list;
    return read_recorded_lines(*s, entry, data);
  }
  Settings* s = nullptr;
  CapturedErrors errors;
};

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// The places after a whole run of line ends.
std::vector<uint64_t> line_starts(const std::string& data) {
  std::vector<uint64_t> starts;
  for (uint64_t at = 1; at < data.size(); ++at) {
    if (is_line_end(data[at - 1]) && !is_line_end(data[at])) starts.push_back(at);
  }
  return starts;
}

std::vector<uint64_t> chunks_of(const std::string& data, uint64_t chunk_bytes) {
  std::FILE* file = std::tmpfile();
  std::fwrite(data.data(), 1, data.size(), file);
  std::fflush(file);
  std::vector<uint64_t> starts{0};
  ChunkCuts cuts(file, data.size(), chunk_bytes);
  for (uint64_t at = cuts.next(); at < data.size(); at = cuts.next()) starts.push_back(at);
  std::fclose(file);
  return starts;
}

// Read in two pieces, the file gives what it gives read whole at every
// cut the chunker allows; it allows every line start away from the long
// line, and none next to it.
TEST_F(LineChunks, EveryAllowedCutReadsAsTheWholeFile) {
  std::string data = fixture();
  uint64_t long_start = data.find('x');
  uint64_t long_end = data.find('\n', long_start) + 1;
  Lines whole = read(data);
  std::vector<uint64_t> allowed = chunks_of(data, 1);
  ASSERT_EQ(allowed.front(), 0u);
  allowed.erase(allowed.begin());
  std::vector<uint64_t> expected;
  for (uint64_t at : line_starts(data)) {
    if (at != long_start && at != long_end) expected.push_back(at);
  }
  EXPECT_EQ(allowed, expected);
  for (uint64_t at : allowed) {
    Lines parts = read(data.substr(0, at));
    Lines rest = read(data.substr(at));
    parts.insert(parts.end(), rest.begin(), rest.end());
    EXPECT_EQ(parts, whole) << "cut at " << at;
  }
}

// Cuts fall at the first allowed place at or after each multiple of the
// chunk size, and a file with no such place is not cut.
TEST_F(LineChunks, CutsFollowTheChunkSize) {
  std::string lines;
  for (int i = 0; i < 4; ++i) lines += std::string(99, 'a') + "\n";
  EXPECT_EQ(chunks_of(lines, 150), (std::vector<uint64_t>{0, 200, 300}));
  EXPECT_EQ(chunks_of(lines, 1000), (std::vector<uint64_t>{0}));
  EXPECT_EQ(chunks_of(std::string(100000, 'a') + "\n" + std::string(10, 'b'), 10), (std::vector<uint64_t>{0}));
}

// The cuts are found one after another: a cut asked for from a place
// skips the ones before it, and a copy (a worker started part way) goes on
// as the original does.
TEST_F(LineChunks, CutsGoOnFromWhereTheyStood) {
  std::string lines;
  for (int i = 0; i < 10; ++i) lines += std::string(99, 'a') + "\n";
  std::FILE* file = std::tmpfile();
  std::fwrite(lines.data(), 1, lines.size(), file);
  std::fflush(file);
  auto rest_of = [&](ChunkCuts& cuts) {
    std::vector<uint64_t> found;
    for (uint64_t at = cuts.next(); at < lines.size(); at = cuts.next()) found.push_back(at);
    return found;
  };
  ChunkCuts every_150(file, lines.size(), 150);
  EXPECT_EQ(rest_of(every_150), (std::vector<uint64_t>{200, 300, 500, 600, 800, 900}));
  ChunkCuts from_350(file, lines.size(), 150);
  EXPECT_EQ(from_350.next(350), 400u);
  ChunkCuts copy = from_350;
  EXPECT_EQ(rest_of(copy), (std::vector<uint64_t>{500, 600, 800, 900}));
  EXPECT_EQ(rest_of(from_350), (std::vector<uint64_t>{500, 600, 800, 900}));
  EXPECT_EQ(chunk_starts(file, lines.size(), {10, 20, 650, 2000}), (std::vector<uint64_t>{0, 100, 700}));
  std::fclose(file);
}

TEST_F(LineChunks, FormatsThatDependOnWhereTheFileIsReadFromAreNotCut) {
  struct Case {
    const char* formats;
    bool may_cut;
    bool cut;
  };
  const Case cases[] = {
      {"COMBINED", true, true},
      {"AUTO", true, false},        // told by the first line
      {"WEBSTAR", false, false},    // header lines
      {"%S %r\\n%u", false, false},  // one record read on into the next line
      {"%r %c\\n%f", false, false},
  };
  for (const Case& c : cases) {
    FormatList* list = nullptr;
    std::string text = c.formats;
    ASSERT_EQ(add_formats(list, text.data()), kFormatCompiled) << c.formats;
    EXPECT_EQ(formats_may_allow_cuts(list), c.may_cut) << c.formats;
    EXPECT_EQ(formats_allow_cuts(list), c.cut) << c.formats;
  }
}

}  // namespace
