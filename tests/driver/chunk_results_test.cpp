#include "driver/chunk_results.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

#include "records/run_values.h"
#include "driver/progress.h"
#include "process/assoc_maps.h"
#include "test_support.h"

namespace {

char all_warnings[] = "CDEFLMR";
char all_debug[] = "CDFSUV";

std::string without_times(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(\[[0-9]{2}:[0-9]{2}:[0-9]{2}\])"), "[TIME]");
}

// A worker's result over two listed search terms, taken by a main process
// that has counts of its own.
class ChunkResults : public ::testing::Test {
 protected:
  void SetUp() override {
    set_owned_string(&g_diag.warning_classes, all_warnings);
    set_owned_string(&g_diag.debug_classes, all_debug);
    g_run.progress_freq = 2;
    start_progress();
    assoc_add_key(SearchAssoc, "city break");
    assoc_add_key(SearchAssoc, "tie break");
    assoc_add_key(FailAssoc, "/missing.html");
  }
  // What the worker counted in its chunk of five lines.
  std::string worker_result() {
    assoc_find(SearchAssoc, "city break")->add("/city/", UINT32_MAX - 1);
    assoc_find(SearchAssoc, "city break")->add("/town/", 64);
    assoc_find(FailAssoc, "/missing.html")->note_empty_target();
    assoc_find(SearchAssoc, "tie break")->note_unsafe_target();
    LogfileEntry chunk;
    chunk.counts[kSuccessful] = 4;
    chunk.counts[kCorruptLines] = 1;
    chunk.earliest = 100;
    chunk.latest = 300;
    ChunkMessages messages;
    messages.keep(MessageKind::kDebug, 'C', 0, "a corrupt line", 2);
    messages.keep(MessageKind::kColumnMarker, 'C', 3, "", 2);
    std::string bytes = chunk_result(chunk, 5, messages);
    assoc_forget_counts(SearchAssoc);
    assoc_forget_counts(FailAssoc);
    return bytes;
  }
  // The main process's own counts before it takes the result.
  void own_counts() {
    assoc_find(SearchAssoc, "city break")->add("/city/", 5);
    entry.counts[kSuccessful] = 10;
    entry.earliest = 200;
    entry.latest = 250;
  }
  CapturedErrors errors;
  LogfileEntry entry;
};

TEST_F(ChunkResults, TakenInTheOrderOneReaderGivesWithCountsAddedUp) {
  std::string bytes = worker_result();
  own_counts();
  ASSERT_TRUE(take_chunk_result(bytes, entry));
  EXPECT_EQ(without_times(errors.text()),
            "quorix: [TIME] 2 lines read\n"
            "quorix: Vantrel version 5.0/Linux\n"
            "C: a corrupt line\n"
            "C:    *\n"
            "quorix: [TIME] 4 lines read\n");
  EXPECT_EQ(lines_read(), 5u);
  EXPECT_EQ(entry.counts[kSuccessful], 14u);
  EXPECT_EQ(entry.counts[kCorruptLines], 1u);
  EXPECT_EQ(entry.earliest, 100u);
  EXPECT_EQ(entry.latest, 300u);
  const TargetCounts& city = *assoc_find(SearchAssoc, "city break");
  EXPECT_EQ(city.count_of("/city/"), UINT32_MAX);  // stops at the top
  EXPECT_EQ(city.count_of("/town/"), 64u);
  EXPECT_TRUE(assoc_find(SearchAssoc, "tie break")->empty());
  EXPECT_TRUE(assoc_find(SearchAssoc, "tie break")->unsafe_target_seen());
  EXPECT_FALSE(assoc_find(SearchAssoc, "city break")->unsafe_target_seen());
  EXPECT_TRUE(assoc_find(FailAssoc, "/missing.html")->empty_target_seen());
}

// A result cut short anywhere (a worker that died writing it) is refused
// and leaves everything as it was, for the main process to read the chunk
// itself.
TEST_F(ChunkResults, AResultCutShortIsRefusedWithNothingTaken) {
  std::string bytes = worker_result();
  own_counts();
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(take_chunk_result(bytes.substr(0, length), entry)) << length;
  }
  EXPECT_EQ(errors.text(), "");
  EXPECT_EQ(lines_read(), 0u);
  EXPECT_EQ(entry.counts[kSuccessful], 10u);
  EXPECT_EQ(assoc_find(SearchAssoc, "city break")->count_of("/city/"), 5u);
  EXPECT_FALSE(assoc_find(FailAssoc, "/missing.html")->empty_target_seen());
  EXPECT_FALSE(assoc_find(SearchAssoc, "tie break")->unsafe_target_seen());
}

// A worker's fatal error comes after what the chunk gave before it, and
// ends the run as it would have ended it.
TEST_F(ChunkResults, AFatalErrorEndsTheRunInItsPlace) {
  LogfileEntry chunk;
  ChunkMessages messages;
  messages.keep(MessageKind::kWarning, 'C', kStyleNormal, "before it", 0);
  messages.keep(MessageKind::kFatal, 'F', 0, "Ran out of memory: cannot continue", 3);
  std::string bytes = chunk_result(chunk, 3, messages);
  EXPECT_EXIT(
      {
        set_error_stream(nullptr);
        take_chunk_result(bytes, entry);
      },
      ::testing::ExitedWithCode(1),
      "^quorix: Vantrel version 5.0/Linux\nquorix: Warning C: before it\n.*\nquorix: \\[..:..:..\\] 2 lines "
      "read\nquorix: Fatal error: Ran out of memory: cannot continue: exiting\n.*$");
}

}  // namespace
