/*
 * Reads small logfiles from temporary streams through the line loop, checking which format took a
 * line, how lines are counted and what reaches the error stream. The fixture's tests set the
 * formats, load a stream, then read it either with a recording processor, which exposes the format
 * chosen, or with the loop's own processing. Diagnostics, settings and the progress count are
 * shared state, so they are set again before each of these tests. The last test gives two files a
 * reader each and checks that alternating between them changes no counts or times.
 */
#include "driver/line_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "config/finalise.h"
#include "driver/progress.h"
#include "input/format_lists.h"
#include "input/format_pruning.h"
#include "records/line_fields.h"
#include "records/run_values.h"
#include "test_support.h"

namespace {

char all_warnings[] = "CDEFLMR";
char all_debug[] = "CDFSUV";
char logfile_name[] = "access.log";

// The formats whose lines were processed, one entry per line.
std::vector<const PresenceVector*> processed;

// Stands in for the real processing and keeps the address of the format's presence vector. Tests
// compare those addresses with presence_of(), so identity, not content, tells which format read
// the line.
LineVerdict record(const Settings&, LineDecisions&, LineFields&, LogfileEntry&, const PresenceVector& presence) {
  processed.push_back(&presence);
  return LineVerdict::counted();
}

std::string without_times(const std::string& text) {
  // The clock time differs from run to run, so it is masked before the text is compared.
  return std::regex_replace(text, std::regex(R"(\[[0-9]{2}:[0-9]{2}:[0-9]{2}\])"), "[TIME]");
}

class LineLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    processed.clear();
    set_owned_string(&g_diag.warning_classes, all_warnings);
    set_owned_string(&g_diag.debug_classes, all_debug);
    // Marks all items as needed, so that no format is dropped for lack of anything to analyse; one
    // test below zeroes them to get just that.
    std::memset(s.needed_items, 1, sizeof s.needed_items);
    entry.name = logfile_name;
    start_progress();
  }
  void TearDown() override {
    if (stream_ != nullptr) std::fclose(stream_);
  }
  // The logfile's formats, each a built-in name or a format string.
  void use_formats(std::initializer_list<const char*> formats) {
    // Starting from an empty list keeps a format's place in the list equal to its place in the
    // call, which presence_of() relies on for built-in names that give one format.
    entry.formats = nullptr;
    for (const char* format : formats) {
      // add_formats() is handed a writable char pointer, so each literal is copied first.
      std::string text = format;
      ASSERT_EQ(add_formats(entry.formats, text.data()), kFormatCompiled) << format;
    }
  }
  // The fixture keeps ownership of the returned stream: the next call closes it, or TearDown()
  // does. The reader's input is restarted with each new stream.
  std::FILE* logfile(const std::string& data) {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = std::tmpfile();
    std::fwrite(data.data(), 1, data.size(), stream_);
    std::rewind(stream_);
    start_logfile(reader_->input);
    return stream_;
  }
  // Reads `data` as the logfile, recording the lines a format read.
  void read_recording(const std::string& data) {
    std::FILE* stream = logfile(data);
    mark_line_pools(reader_->input.fields);
    // The work is done in the condition: one line is read, and its verdict, with the entry,
    // decides whether the logfile has ended.
    while (!ends_logfile(read_next_line(s, *reader_, stream, entry, record), entry)) {
    }
  }
  // Counts from 0 in the entry's present list, so after a header line it looks in the replacement.
  // There is no check for the end of the list; the index must exist.
  const PresenceVector* presence_of(int format) const {
    const LogFormat* f = entry.formats;
    for (int i = 0; i < format; ++i) f = f->next;
    return &f->presence;
  }
  Settings& s = fresh_settings();
  CapturedErrors errors;
  LogfileEntry entry;
  std::unique_ptr<LoopReader> reader_ = std::make_unique<LoopReader>();
  std::FILE* stream_ = nullptr;
};

TEST_F(LineLoop, TheFirstFormatThatReadsTheLineProcessesIt) {
  // The second format reads "h x" after the first has failed on it; the single recorded entry
  // shows that the third is not used as well.
  use_formats({"%S %b", "%S %r", "%S %u"});
  read_recording("h x\n");
  EXPECT_EQ(processed, (std::vector<const PresenceVector*>{presence_of(1)}));
  EXPECT_EQ(entry.counts[kCorruptLines], 0u);
  EXPECT_EQ(lines_read(), 1u);
}

TEST_F(LineLoop, AnUnreadLineIsCorruptAtTheFurthestColumn) {
  set_owned_string(&g_diag.debug_classes, "C");
  // On the first line these formats fail at columns 4, 17 and 9. The marker belongs under 17, the
  // furthest, though neither the first nor the last format tried got there. The second line fits
  // the first format.
  use_formats({"aaaaX%r", "aaaa bbbbbbbbbbbbX%r", "aaaa bbbbX%r"});
  read_recording("aaaa bbbbbbbbbbbb c\naaaaXz\n");
  EXPECT_EQ(processed, (std::vector<const PresenceVector*>{presence_of(0)}));
  EXPECT_EQ(entry.counts[kCorruptLines], 1u);
  EXPECT_EQ(lines_read(), 2u);
  EXPECT_EQ(errors.text(), kBanner + "C: aaaa bbbbbbbbbbbb c\nC: " + std::string(17, ' ') + "*\n");
}

TEST_F(LineLoop, ALineThatProcessingRefusesIsCorruptWithItsReason) {
  set_owned_string(&g_diag.debug_classes, "C");
  // Month 13 fits the format's shape and is refused later, so a reason is printed instead of a
  // column marker. This needs the loop's own processing, hence no recorder here.
  use_formats({"%m/%d/%y %h:%n %r"});
  std::FILE* stream = logfile("13/01/70 00:00 /a\n2/01/70 00:00 /b\n");
  read_logfile_lines(s, *reader_, stream, entry);
  EXPECT_EQ(entry.counts[kCorruptLines], 1u);
  EXPECT_EQ(lines_read(), 2u);
  EXPECT_EQ(errors.text(), kBanner + "C: 13/01/70 00:00 /a\nC:   (Corrupt date or time)\n");
}

TEST_F(LineLoop, AHeaderFormatIsUsedFromTheNextLine) {
  use_formats({"EXTENDED"});
  FormatList* declared = entry.formats;
  read_recording("#Fields: cs-uri-stem\n/a\n");
  EXPECT_NE(entry.formats, declared);
  EXPECT_EQ(entry.formats, g_run.current_formats);
  // The header line is counted as read but not processed, so one entry stands against two lines.
  // The index refers to the new list, as the call comes after reading.
  EXPECT_EQ(processed, (std::vector<const PresenceVector*>{presence_of(2)}));
  EXPECT_EQ(lines_read(), 2u);
}

TEST_F(LineLoop, DetectedFormatsWithNothingToAnalyseEndTheLogfile) {
  std::memset(s.needed_items, 0, sizeof s.needed_items);
  use_formats({"AUTO"});
  read_recording("[10/Oct/2000:13:55:36 -0700] Mozilla/4.0\n[10/Oct/2000:13:55:37 -0700] Mozilla/4.0\n");
  EXPECT_TRUE(processed.empty());
  EXPECT_EQ(entry.formats, nullptr);
  // Formats are detected from the first line; with nothing needed in them the list becomes null
  // and the second line is never read.
  EXPECT_EQ(lines_read(), 1u);
  EXPECT_EQ(errors.text(), kBanner + "F:   Detect that it's in browser log format\n"
                                     "F: Ignoring logfile access.log, which contains no items being analysed\n");
}

TEST_F(LineLoop, AnUndetectableFormatIsReportedAndEndsTheLogfile) {
  use_formats({"AUTO"});
  read_recording("just some text\nmore text\n");
  EXPECT_TRUE(processed.empty());
  EXPECT_EQ(lines_read(), 1u);
  EXPECT_EQ(errors.text(),
            kBanner + "quorix: Warning F: Can't auto-detect format of logfile access.log: ignoring it\n" + kHelp);
}

TEST_F(LineLoop, ALogfileWithoutFormatsIsLeftAtOnce) {
  entry.formats = nullptr;
  read_logfile_lines(s, *reader_, logfile("h\n"), entry);
  EXPECT_EQ(lines_read(), 0u);
}

TEST_F(LineLoop, ProgressEveryLineIsPlainEvenUnderCgi) {
  g_run.progress_freq = 1;
  g_diag.cgi = 1;
  // SetUp() has already started progress with the earlier frequency, so it must be started again
  // after the change.
  start_progress();
  use_formats({"%S"});
  read_logfile_lines(s, *reader_, logfile("a\nb\nc\n"), entry);
  EXPECT_EQ(without_times(errors.text()),
            "quorix: [TIME] 1 lines read\nquorix: [TIME] 2 lines read\nquorix: [TIME] 3 lines read\n");
}

TEST_F(LineLoop, ProgressFrequencyZeroWritesNothing) {
  g_run.progress_freq = 0;
  start_progress();
  use_formats({"%S"});
  read_logfile_lines(s, *reader_, logfile("a\nb\nc\n"), entry);
  EXPECT_EQ(errors.text(), "");
  EXPECT_EQ(lines_read(), 3u);
}

TEST_F(LineLoop, TheCountRunsOnAcrossLogfiles) {
  g_run.progress_freq = 4;
  start_progress();
  use_formats({"%S"});
  read_logfile_lines(s, *reader_, logfile(""), entry);  // an empty logfile counts nothing
  EXPECT_EQ(lines_read(), 0u);
  read_logfile_lines(s, *reader_, logfile("a\nb\nc\n"), entry);
  EXPECT_EQ(errors.text(), "");
  read_logfile_lines(s, *reader_, logfile("a\nb\nc\n"), entry);
  // Three lines from each file make 6 in all. The fourth, the second file's first line, reaches
  // the frequency of 4, and the next report is due at 8.
  EXPECT_EQ(without_times(errors.text()), "quorix: [TIME] 4 lines read\n");
  EXPECT_EQ(lines_read(), 6u);
  EXPECT_EQ(g_progress.next_progress, 8u);
}

}  // namespace

namespace {

// Two logfiles, each with a reader of its own, read a line of each in turn
// through the whole line path: each logfile's counts and times are those it
// gives read alone. The lines are long enough that the buffers refill while
// the other reader stands in the middle of its own file.
TEST(TwoReaders, InterleavedLineByLineEachFileCountsAsAlone) {
  Settings& s = fresh_settings();
  CapturedErrors errors;
  check_settings(s);
  prepare_run(s);
  struct File {
    const char* format;
    std::string data;
    char name[16];
    LogfileEntry entry;
    std::unique_ptr<LoopReader> reader;
    std::FILE* stream = nullptr;
    bool done = false;
  };
  File files[2] = {{"COMBINED", "", "a.log", {}, nullptr, nullptr, false},
                   {"COMMON", "", "b.log", {}, nullptr, nullptr, false}};
  const char* statuses[] = {"200", "404", "304", "200", "500", "200"};
  for (int i = 0; i < 3000; ++i) {
    std::string n = std::to_string(i);
    std::string date = std::to_string(10 + i % 18) + "/Oct/2000:1" + std::to_string(i % 10) + ":3" +
                       std::to_string(i % 10) + ":36 -0700";
    // Padding of 0 to 72 characters varies the line lengths, so buffer ends fall at different
    // places within lines.
    files[0].data += "h" + n + " - - [" + date + "] \"GET /a" + n + std::string(static_cast<std::size_t>(i % 73), 'a') +
                     ".html HTTP/1.0\" " + statuses[i % 6] + " " + n + " \"http://r/" + n + "\" \"B\"\n";
    files[1].data += "g" + n + " - - [" + std::to_string(1 + i % 9) + "/Nov/2001:0" + std::to_string(i % 10) +
                     ":00:00 +0000] \"GET /b" + std::string(static_cast<std::size_t>(i % 91), 'b') + " HTTP/1.0\" " +
                     statuses[(i + 1) % 6] + " 7\r\n";
    if (i % 97 == 0) files[1].data += "not a line of the format\n";
  }
  auto start = [&s](File& file) {
    file.entry = LogfileEntry{};
    file.entry.name = file.name;
    std::string text = file.format;
    ASSERT_EQ(add_formats(file.entry.formats, text.data()), kFormatCompiled);
    file.entry.formats = prune_formats(s, file.entry);
    file.reader = std::make_unique<LoopReader>();
    mark_line_pools(file.reader->input.fields);
    // Besides going back for the second pass, this seek is required between writing a stream and
    // reading it.
    std::fseek(file.stream, 0, SEEK_SET);
    file.done = false;
  };
  auto next_line = [&s](File& file) {
    if (!file.done)
      file.done = ends_logfile(read_next_line(s, *file.reader, file.stream, file.entry), file.entry);
    return !file.done;
  };
  struct Counts {
    std::vector<uint32_t> counts;
    DateCode earliest, latest;
    bool operator==(const Counts&) const = default;
  };
  auto counts_of = [](const LogfileEntry& entry) {
    return Counts{std::vector<uint32_t>(entry.counts, entry.counts + kLineCounters), entry.earliest, entry.latest};
  };
  Counts alone[2];
  for (int k = 0; k < 2; ++k) {
    files[k].stream = std::tmpfile();
    std::fwrite(files[k].data.data(), 1, files[k].data.size(), files[k].stream);
    start(files[k]);
    while (next_line(files[k])) {
    }
    alone[k] = counts_of(files[k].entry);
  }
  for (File& file : files) start(file);
  for (bool more = true; more;) {
    more = next_line(files[0]);
    // The call must stand before the `||`: with `more` first, the second file would lose its turn
    // whenever the first still had lines.
    more = next_line(files[1]) || more;
  }
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(counts_of(files[k].entry), alone[k]) << files[k].name;
    std::fclose(files[k].stream);
  }
  EXPECT_EQ(alone[0].counts[kSuccessful] + alone[0].counts[kFailed] + alone[0].counts[kRedirected], 3000u);
  // Multiples of 97 from 0 to 2910 give 31 bad lines.
  EXPECT_EQ(alone[1].counts[kCorruptLines], 31u);
  // The files' dates lie in separate years, so times leaking between readers would show.
  EXPECT_NE(alone[0].earliest, alone[1].earliest);
}

}  // namespace
