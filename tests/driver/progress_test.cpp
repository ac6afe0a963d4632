/*
 * Runs each case twice from the same starting state, once line by line and once in a single call,
 * and compares the text written and the final progress state.
 */
#include "driver/progress.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "records/run_values.h"
#include "test_support.h"

namespace {

std::string without_times(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(\[[0-9]{2}:[0-9]{2}:[0-9]{2}\])"), "[TIME]");
}

// Many lines counted at once give the progress lines that counting them one
// at a time gives, the count's wrap past 2^32 included.
TEST(Progress, ManyLinesCountedAtOnceAsOneAtATime) {
  fresh_settings();
  CapturedErrors errors;
  struct Case {
    uint32_t frequency;
    uint32_t read_before;
    uint64_t lines;
  };
  const Case cases[] = {{3, 0, 10}, {1, 0, 4}, {0, 0, 7}, {5, 2, 1}, {7, 0xFFFFFFF0u, 40}};
  for (const Case& c : cases) {
    std::string texts[2];
    ProgressState states[2];
    for (int at_once = 0; at_once < 2; ++at_once) {
      g_run.progress_freq = c.frequency;
      start_progress();
      g_progress.lines = c.read_before;
      // The next report falls on the first multiple of the frequency above the count: with
      // frequency 5 and 2 lines read, 2 + 5 - 2 = 5. A frequency of 0 divides by 1 instead.
      g_progress.next_progress = c.read_before + c.frequency - c.read_before % (c.frequency ? c.frequency : 1);
      // Captured text builds up over the passes, so only what follows this point belongs to the
      // present one.
      std::string before = errors.text();
      if (at_once == 1) {
        count_lines_read(c.lines);
      } else {
        for (uint64_t i = 0; i < c.lines; ++i) count_lines_read(1);
      }
      texts[at_once] = without_times(errors.text().substr(before.size()));
      states[at_once] = g_progress;
    }
    EXPECT_EQ(texts[1], texts[0]) << c.frequency << " " << c.read_before;
    EXPECT_EQ(states[1].lines, states[0].lines);
    EXPECT_EQ(states[1].next_progress, states[0].next_progress);
  }
}

}  // namespace
