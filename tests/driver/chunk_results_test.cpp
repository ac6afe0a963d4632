#include "driver/chunk_results.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "records/run_values.h"
#include "driver/progress.h"
#include "input/format_lists.h"
#include "platform/decompressor_pipes.h"
#include "process/assoc_maps.h"
#include "format_builder.h"
#include "test_support.h"

namespace {

char all_warnings[] = "CDEFLMR";
char all_debug[] = "CDFSUV";

std::string without_times(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(\[[0-9]{2}:[0-9]{2}:[0-9]{2}\])"), "[TIME]");
}

// The bytes a worker sends for a piece.
std::string sent(const LogfileEntry& chunk, uint64_t lines, const ChunkMessages& messages, bool pairs = true) {
  std::FILE* file = std::tmpfile();
  EXPECT_TRUE(send_chunk_result(fileno(file), ResultTag{'x', 'y'}, chunk, lines, messages, pairs));
  std::string bytes(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}

// The main process receives `bytes` and takes them.
bool taken(const std::string& bytes, LogfileEntry& entry) {
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(file);
  std::rewind(file);
  ReceivedResult result;
  bool ok = receive_chunk_result(fileno(file), result) && take_chunk_result(result, entry);
  std::fclose(file);
  return ok;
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
    assoc_count_apart(SearchAssoc);
    assoc_count_apart(FailAssoc);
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
    std::string bytes = sent(chunk, 5, messages);
    SearchAssoc.count_in_place();
    FailAssoc.count_in_place();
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
  ASSERT_TRUE(taken(bytes, entry));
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

// What a worker's decompressor wrote to its error stream is given where it
// came among the worker's messages, to where this process's decompressors'
// text goes.
TEST_F(ChunkResults, ADecompressorsTextComesInItsPlace) {
  platform::route_decompressor_errors([](const char* text, std::size_t length) {
    std::fwrite(text, 1, length, error_stream());
  });
  LogfileEntry chunk;
  ChunkMessages messages;
  messages.keep(MessageKind::kDebug, 'F', 0, "  Using gzip -dc to uncompress it", 0);
  messages.keep(MessageKind::kPassedOn, 'F', 0, "gzip: unexpected end of file\n", 0);
  messages.keep(MessageKind::kWarning, 'F', kStyleNormal, "Problems uncompressing logfile x.gz", 0);
  ASSERT_TRUE(taken(sent(chunk, 0, messages), entry));
  platform::route_decompressor_errors(nullptr);
  EXPECT_EQ(errors.text(), kBanner + "F:   Using gzip -dc to uncompress it\ngzip: unexpected end of file\n"
                                     "quorix: Warning F: Problems uncompressing logfile x.gz\n" + kHelp);
}

// A result cut short anywhere (a worker that died writing it) is refused
// and leaves everything as it was, for the main process to read the chunk
// itself.
TEST_F(ChunkResults, AResultCutShortIsRefusedWithNothingTaken) {
  std::string bytes = worker_result();
  own_counts();
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(taken(bytes.substr(0, length), entry)) << length;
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
  std::string bytes = sent(chunk, 3, messages, false);
  EXPECT_EXIT(
      {
        set_error_stream(nullptr);
        taken(bytes, entry);
      },
      ::testing::ExitedWithCode(1),
      "^quorix: Vantrel version 5.0/Linux\nquorix: Warning C: before it\n.*\nquorix: \\[..:..:..\\] 2 lines "
      "read\nquorix: Fatal error: Ran out of memory: cannot continue: exiting\n.*$");
}

// Messages beyond what the worker keeps in memory go to a file and come
// back whole and in order, as they do beyond what the main process keeps.
TEST_F(ChunkResults, MessagesBeyondTheBufferComeBackInOrder) {
  LogfileEntry chunk;
  ChunkMessages messages;
  std::string expected;
  const int kMessages = 3000;
  for (int i = 0; i < kMessages; ++i) {
    std::string text = "corrupt line " + std::to_string(i) + " " + std::string(i % 97, 'x');
    messages.keep(MessageKind::kDebug, 'C', 0, text, 0);
    expected += "C: " + text + "\n";
  }
  ASSERT_GT(messages.bytes().size(), 2 * ByteSpool::kInMemory);
  std::string bytes = sent(chunk, 0, messages);
  messages.start_over();
  messages.keep(MessageKind::kDebug, 'C', 0, "the next piece", 0);
  EXPECT_EQ(messages.bytes().size(), 18u + 14u);
  ASSERT_TRUE(taken(bytes, entry));
  EXPECT_EQ(errors.text(), "quorix: Vantrel version 5.0/Linux\n" + expected);
}

// Pairs beyond what the main process keeps in memory (half a large
// logfile's) go to a file and are checked and taken from there: every
// target comes back with its count, one longer than a block of the file's
// reading among them and many whose count stands across the end of a
// block read after their name, and a result cut short within them is
// refused.
TEST_F(ChunkResults, PairsBeyondTheBufferComeBackWhole) {
  assoc_count_apart(SearchAssoc);
  assoc_count_apart(FailAssoc);
  TargetCounts* apart = assoc_find(SearchAssoc, "city break");
  std::vector<std::string> targets;
  for (int i = 0; i < 20000; ++i) targets.push_back("/page/" + std::to_string(i) + "/" + std::string(i % 61, 'p'));
  targets.push_back("/long/" + std::string(40000, 'q'));
  for (std::size_t i = 0; i < targets.size(); ++i) apart->add(targets[i], static_cast<uint32_t>(i + 1));
  LogfileEntry chunk;
  ChunkMessages messages;
  std::string bytes = sent(chunk, 0, messages);
  SearchAssoc.count_in_place();
  FailAssoc.count_in_place();
  ASSERT_GT(bytes.size(), 3 * ByteSpool::kInMemory);
  own_counts();
  const TargetCounts& city = *assoc_find(SearchAssoc, "city break");
  for (std::size_t length : {bytes.size() / 2, bytes.size() - 40000, bytes.size() - 1}) {
    EXPECT_FALSE(taken(bytes.substr(0, length), entry)) << length;
  }
  EXPECT_EQ(city.count_of(targets[0]), 0u);
  ASSERT_TRUE(taken(bytes, entry));
  for (std::size_t i = 0; i < targets.size(); ++i) {
    EXPECT_EQ(city.count_of(targets[i]), i + 1) << targets[i].substr(0, 20);
  }
  EXPECT_EQ(city.count_of("/city/"), 5u);
}

}  // namespace

namespace {

// What the main process makes of a result that hands back the formats a
// logfile ended with (header lines, or its first line, replaced them).
LogfileEntry after_formats_handed_back(FormatList* ended_with) {
  LogfileEntry worker;
  worker.formats = ended_with;
  ChunkMessages messages;
  std::FILE* file = std::tmpfile();
  EXPECT_TRUE(send_chunk_result(fileno(file), ResultTag{}, worker, 0, messages, true, true));
  std::rewind(file);
  ReceivedResult result;
  LogfileEntry main_entry;
  char common[] = "COMMON";
  add_formats(main_entry.formats, common);
  EXPECT_TRUE(receive_chunk_result(fileno(file), result));
  EXPECT_TRUE(take_chunk_result(result, main_entry));
  std::fclose(file);
  return main_entry;
}

// The statistics of the main process (overlaps, the format shown beside
// many corrupt lines) read the formats the logfile was read with, not the
// ones it was declared with.
TEST(ChunkResultFormats, TheFormatsALogfileEndedWithComeBackWhole) {
  FormatList* read_with = nullptr;
  char w3[] = "MS-EXTENDED";
  char combined[] = "COMBINED";
  add_formats(read_with, w3);
  add_formats(read_with, combined);
  LogfileEntry taken = after_formats_handed_back(read_with);
  const LogFormat* sent = read_with;
  const LogFormat* got = taken.formats;
  for (; sent != nullptr && got != nullptr; sent = sent->next, got = got->next) {
    EXPECT_EQ(rows_of(*got), rows_of(*sent));
    EXPECT_EQ(levels_of(*got), levels_of(*sent));
    const FormatItem* a = sent->items;
    const FormatItem* b = got->items;
    for (; a->descriptor != nullptr && b->descriptor != nullptr; a = a->next, b = b->next) EXPECT_EQ(a->arg, b->arg);
  }
  EXPECT_EQ(sent, nullptr);
  EXPECT_EQ(got, nullptr);
  // A logfile left with nothing to analyse has no formats at all.
  EXPECT_EQ(after_formats_handed_back(nullptr).formats, nullptr);
}

// Whatever the sizes it is given in, a spool gives back every byte in
// order, read from any place for any length, across the bytes in its file
// and those in memory; cleared, it starts again from nothing.
TEST(ByteSpool, GivesBackWhatItWasGivenFromAnyPlace) {
  const std::size_t memory = ByteSpool::kInMemory;
  const std::vector<std::size_t> pieces = {10, memory - 10, 1, memory + 7, 3 * memory, 100, memory / 2, memory / 2, 5};
  ByteSpool spool;
  std::string given;
  for (std::size_t size : pieces) {
    std::string piece(size, '\0');
    for (char& c : piece) c = static_cast<char>('a' + given.size() % 23 + (&c - piece.data()) % 3);
    ASSERT_TRUE(spool.add(piece.data(), piece.size()));
    given += piece;
    ASSERT_EQ(spool.size(), given.size());
  }
  EXPECT_TRUE(spool.whole());
  const struct {
    uint64_t offset;
    std::size_t length;
  } reads[] = {{0, given.size()}, {0, 1}, {given.size() - 1, 1}, {memory - 3, 9}, {2 * memory + 11, memory + 1},
               {given.size() - memory - 4, memory + 4}, {given.size(), 0}};
  for (const auto& r : reads) {
    std::string got(r.length, '\0');
    ASSERT_TRUE(spool.copy_out(r.offset, got.data(), got.size())) << r.offset << " " << r.length;
    EXPECT_EQ(got, given.substr(r.offset, r.length)) << r.offset << " " << r.length;
  }
  char past[2];
  EXPECT_FALSE(spool.copy_out(given.size() - 1, past, 2));
  spool.empty_out();
  EXPECT_EQ(spool.size(), 0u);
  ASSERT_TRUE(spool.add("again", 5));
  char again[5];
  ASSERT_TRUE(spool.copy_out(0, again, 5));
  EXPECT_EQ(std::string(again, 5), "again");
}

}  // namespace
