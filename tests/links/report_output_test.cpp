#include "links/report_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

constexpr std::size_t kMiB = 1 << 20;

// The file a comparing output opens at its first difference, counted.
struct Opened {
  std::FILE* file = nullptr;
  int times = 0;
};

int open_scratch(void* context) {
  auto* opened = static_cast<Opened*>(context);
  ++opened->times;
  opened->file = std::tmpfile();
  return fileno(opened->file);
}

int open_nothing(void* context) {
  ++static_cast<Opened*>(context)->times;
  return -1;
}

std::string contents(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
  return text;
}

// The new text is given in pieces (each spilled as the scan spills), beside
// an old report: nothing is opened while the two are the same, and what is
// opened at the first difference ends up holding the new text whole.
TEST(ReportOutput, WritesNothingUntilTheNewTextDiffersFromTheOld) {
  const std::string big(kMiB + 10, 'x');
  const struct {
    const char* name;
    std::string old_text;
    std::vector<std::string> pieces;
    bool unchanged;
  } cases[] = {
      {"the same", "<html>\n</html>\n", {"<html>\n", "</html>\n"}, true},
      {"empty, both", "", {}, true},
      {"the old one longer", "<html>\n</html>\n", {"<html>\n", "</html>"}, false},
      {"the new one longer", "<html>\n</html>", {"<html>\n", "</html>\n"}, false},
      {"the first byte", "<html>\n", {"<HTML>\n"}, false},
      {"the same, past a spill", big + "tail\n", {big, "tail\n"}, true},
      {"after a spill that matched", big + "tail\n", {big, "TAIL\n"}, false},
      {"within a spill", big + "tail\n", {std::string(kMiB + 9, 'x') + "y", "tail\n"}, false},
      {"the old one ends inside a spill", big, {big + big}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* old_report = std::tmpfile();
    std::fwrite(c.old_text.data(), 1, c.old_text.size(), old_report);
    std::fflush(old_report);
    Opened opened;
    ReportOutput output;
    output.old_fd = fileno(old_report);
    output.open_new = open_scratch;
    output.context = &opened;
    std::string whole;
    for (const std::string& piece : c.pieces) {
      output.append(piece);
      output.spill();
      whole += piece;
    }
    ASSERT_TRUE(output.finish());
    EXPECT_EQ(output.unchanged(), c.unchanged);
    EXPECT_EQ(opened.times, c.unchanged ? 0 : 1);
    if (opened.file != nullptr) {
      EXPECT_TRUE(contents(opened.file) == whole) << "the new file holds something else";
      std::fclose(opened.file);
    }
    EXPECT_EQ(contents(old_report), c.old_text);
    std::fclose(old_report);
  }
}

// A dry run opens nothing at the difference: the text is dropped, and the
// report counts as changed.
TEST(ReportOutput, WithNothingToOpenTheTextIsDropped) {
  std::FILE* old_report = std::tmpfile();
  std::fputs("old\n", old_report);
  std::fflush(old_report);
  Opened opened;
  ReportOutput output;
  output.old_fd = fileno(old_report);
  output.open_new = open_nothing;
  output.context = &opened;
  output.append("new\n");
  EXPECT_TRUE(output.finish());
  EXPECT_FALSE(output.unchanged());
  EXPECT_EQ(opened.times, 1);
  EXPECT_EQ(output.text, "");
  std::fclose(old_report);
}

// Without an old report nothing is compared: the text is kept whole.
TEST(ReportOutput, WithoutAnOldReportTheTextIsKept) {
  ReportOutput output;
  output.append(std::string(kMiB + 1, 'a'));
  output.spill();
  EXPECT_TRUE(output.finish());
  EXPECT_EQ(output.text.size(), kMiB + 1);
  EXPECT_FALSE(output.unchanged());
}

}  // namespace
