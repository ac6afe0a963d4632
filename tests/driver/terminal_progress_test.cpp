#include "driver/terminal_progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(GroupedDigits, PutsACommaBeforeEachGroupOfThree) {
  const struct {
    uint64_t number;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {65536, "65,536"},
      {100000, "100,000"},
      {1245184, "1,245,184"},
      {UINT64_MAX, "18,446,744,073,709,551,615"},
  };
  for (const auto& c : cases) EXPECT_EQ(grouped_digits(c.number), c.text) << c.number;
}

// The share of the plain logfile being read comes as a percentage, never
// above 100 (a file may grow while it is read); the bytes of all plain
// logfiles only when there is more than the one file, and a MiB at least;
// nothing of bytes for a file read through a decompressor.
TEST(ProgressText, TellsTheLinesTheShareOfTheFileAndTheRate) {
  constexpr int64_t kMiB = 1024 * 1024;
  const struct {
    ProgressFigures figures;
    const char* text;
  } cases[] = {
      {{1245184, 250111.6, "./access.log", 1000, 370, 1000, 370},
       "./vantrel: 1,245,184 lines read, 37% of ./access.log, 250,112 lines/s"},
      {{16384, 0, "./access.log", 1000, 0, 1000, 0}, "./vantrel: 16,384 lines read, 0% of ./access.log, 0 lines/s"},
      {{16384, 10, "./growing.log", 1000, 1500, 1000, 1500},
       "./vantrel: 16,384 lines read, 100% of ./growing.log, 10 lines/s"},
      {{32768, 2e6, "./b.log", 2 * kMiB, kMiB, 5000 * kMiB, 1200 * kMiB},
       "./vantrel: 32,768 lines read, 50% of ./b.log, 1,200 of 5,000 MiB, 2,000,000 lines/s"},
      {{49152, 7, nullptr, 0, 0, 3 * kMiB, 3 * kMiB}, "./vantrel: 49,152 lines read, 3 of 3 MiB, 7 lines/s"},
      {{65536, 99.4, nullptr, 0, 0, 0, 0}, "./vantrel: 65,536 lines read, 99 lines/s"},
      {{65536, 99.5, nullptr, 0, 0, kMiB - 1, 0}, "./vantrel: 65,536 lines read, 100 lines/s"},
  };
  for (const auto& c : cases) EXPECT_EQ(progress_text("./vantrel", c.figures), c.text);
}

}  // namespace
