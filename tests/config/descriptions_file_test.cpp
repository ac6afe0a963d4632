/*
 * Checks that read_descriptions_file accepts exactly 44 descriptions and otherwise warns and
 * switches descriptions off. Each row is written to a file, read through an open stream, and
 * compared by its warning, the state of the switch and the first and last texts.
 */
#include "config/descriptions_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "test_support.h"

namespace {

// Lines starting with # do not count towards the 44, so the heading is free and extra can add
// comments after the descriptions, or between two batches.
std::string descriptions(int count, const std::string& extra = "") {
  std::string text = "# descriptions made for a test\n";
  for (int i = 0; i < count; ++i) text += "Report " + std::to_string(i) + " in a few words.\n";
  return text + extra;
}

TEST(DescriptionsFile, FortyFourDescriptionsAreRead) {
  struct Case {
    std::string text;
    std::string warning;
    OnOff descriptions_after;
    const char* last;
  } cases[] = {
      {descriptions(44, "# a comment\n# and another\n"), "", 1, "Report 43 in a few words."},
      {descriptions(20, "# between\n") + descriptions(24), "", 1, "Report 23 in a few words."},
      {descriptions(43), "quorix: Warning F: report descriptions file d.txt too short: ignoring it\n", 0, nullptr},
      {descriptions(45), "quorix: Warning F: report descriptions file d.txt too long: ignoring it\n", 0, nullptr},
      {std::string(501, 'x') + "\n" + descriptions(43),
       "quorix: Warning C: Long line in report descriptions file: truncating it at 500 characters\n", 1,
       "Report 42 in a few words."},
  };
  for (const Case& c : cases) {
    Settings& s = fresh_settings();
    set_owned_string(&g_diag.warning_classes, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Set again for each row, since a file of the wrong length leaves it at 0.
    s.rep.descriptions = 1;
    std::string path = write_file(scratch_dir() + "/d.txt", c.text);
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    CapturedErrors errors;
    plain_messages();
    read_descriptions_file(stream, "d.txt", s);
    std::fclose(stream);
    EXPECT_EQ(errors.text(), c.warning);
    EXPECT_EQ(s.rep.descriptions, c.descriptions_after);
    if (c.descriptions_after) {
      // "Report 0 in a few words." has 24 characters. The row starting with x has 501, cut to 500;
      // that line still counts as one description, so 43 others complete the file and the last is
      // number 42.
      EXPECT_EQ(std::strlen(s.rep.report_descriptions[0]), c.text[0] == 'x' ? 500u : 24u);
      EXPECT_STREQ(s.rep.report_descriptions[43], c.last);
    }
  }
}

}  // namespace
