#include "driver/line_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "input/format_lists.h"
#include "input/line_buffer.h"
#include "records/line_fields.h"
#include "records/run_values.h"
#include "test_support.h"

namespace {

char all_warnings[] = "CDEFLMR";
char all_debug[] = "CDFSUV";
char logfile_name[] = "access.log";

// The formats whose lines were processed, one entry per line.
std::vector<const PresenceVector*> processed;

LineVerdict record(Settings&, LogfileEntry&, const PresenceVector& presence) {
  processed.push_back(&presence);
  return LineVerdict::counted();
}

std::string without_times(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(\[[0-9]{2}:[0-9]{2}:[0-9]{2}\])"), "[TIME]");
}

class LineLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    processed.clear();
    set_owned_string(&g_diag.warning_classes, all_warnings);
    set_owned_string(&g_diag.debug_classes, all_debug);
    std::memset(s.needed_items, 1, sizeof s.needed_items);
    entry.name = logfile_name;
    start_progress();
  }
  void TearDown() override {
    if (stream_ != nullptr) std::fclose(stream_);
  }
  // The logfile's formats, each a built-in name or a format string.
  void use_formats(std::initializer_list<const char*> formats) {
    entry.formats = nullptr;
    for (const char* format : formats) {
      std::string text = format;
      ASSERT_EQ(add_formats(entry.formats, text.data()), kFormatCompiled) << format;
    }
  }
  std::FILE* logfile(const std::string& data) {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = std::tmpfile();
    std::fwrite(data.data(), 1, data.size(), stream_);
    std::rewind(stream_);
    g_line.cursor = nullptr;
    return stream_;
  }
  // Reads `data` as the logfile, recording the lines a format read.
  void read_recording(const std::string& data) {
    std::FILE* stream = logfile(data);
    mark_line_pools();
    while (!ends_logfile(read_next_line(s, stream, entry, record), entry)) {
    }
  }
  const PresenceVector* presence_of(int format) const {
    const LogFormat* f = entry.formats;
    for (int i = 0; i < format; ++i) f = f->next;
    return &f->presence;
  }
  Settings& s = fresh_settings();
  CapturedErrors errors;
  LogfileEntry entry;
  std::FILE* stream_ = nullptr;
};

TEST_F(LineLoop, TheFirstFormatThatReadsTheLineProcessesIt) {
  use_formats({"%S %b", "%S %r", "%S %u"});
  read_recording("h x\n");
  EXPECT_EQ(processed, (std::vector<const PresenceVector*>{presence_of(1)}));
  EXPECT_EQ(entry.counts[kCorruptLines], 0u);
  EXPECT_EQ(g_progress.lines_read, 1u);
}

TEST_F(LineLoop, AnUnreadLineIsCorruptAtTheFurthestColumn) {
  set_owned_string(&g_diag.debug_classes, "C");
  use_formats({"aaaaX%r", "aaaa bbbbbbbbbbbbX%r", "aaaa bbbbX%r"});
  read_recording("aaaa bbbbbbbbbbbb c\naaaaXz\n");
  EXPECT_EQ(processed, (std::vector<const PresenceVector*>{presence_of(0)}));
  EXPECT_EQ(entry.counts[kCorruptLines], 1u);
  EXPECT_EQ(g_progress.lines_read, 2u);
  EXPECT_EQ(errors.text(), kBanner + "C: aaaa bbbbbbbbbbbb c\nC: " + std::string(17, ' ') + "*\n");
}

TEST_F(LineLoop, ALineThatProcessingRefusesIsCorruptWithItsReason) {
  set_owned_string(&g_diag.debug_classes, "C");
  use_formats({"%m/%d/%y %h:%n %r"});
  std::FILE* stream = logfile("13/01/70 00:00 /a\n2/01/70 00:00 /b\n");
  read_logfile_lines(s, stream, entry);
  EXPECT_EQ(entry.counts[kCorruptLines], 1u);
  EXPECT_EQ(g_progress.lines_read, 2u);
  EXPECT_EQ(errors.text(), kBanner + "C: 13/01/70 00:00 /a\nC:   (Corrupt date or time)\n");
}

TEST_F(LineLoop, AHeaderFormatIsUsedFromTheNextLine) {
  use_formats({"EXTENDED"});
  FormatList* declared = entry.formats;
  read_recording("#Fields: cs-uri-stem\n/a\n");
  EXPECT_NE(entry.formats, declared);
  EXPECT_EQ(entry.formats, g_run.current_formats);
  EXPECT_EQ(processed, (std::vector<const PresenceVector*>{presence_of(2)}));
  EXPECT_EQ(g_progress.lines_read, 2u);
}

TEST_F(LineLoop, DetectedFormatsWithNothingToAnalyseEndTheLogfile) {
  std::memset(s.needed_items, 0, sizeof s.needed_items);
  use_formats({"AUTO"});
  read_recording("[10/Oct/2000:13:55:36 -0700] Mozilla/4.0\n[10/Oct/2000:13:55:37 -0700] Mozilla/4.0\n");
  EXPECT_TRUE(processed.empty());
  EXPECT_EQ(entry.formats, nullptr);
  EXPECT_EQ(g_progress.lines_read, 1u);
  EXPECT_EQ(errors.text(), kBanner + "F:   Detect that it's in browser log format\n"
                                     "F: Ignoring logfile access.log, which contains no items being analysed\n");
}

TEST_F(LineLoop, AnUndetectableFormatIsReportedAndEndsTheLogfile) {
  use_formats({"AUTO"});
  read_recording("just some text\nmore text\n");
  EXPECT_TRUE(processed.empty());
  EXPECT_EQ(g_progress.lines_read, 1u);
  EXPECT_EQ(errors.text(),
            kBanner + "quorix: Warning F: Can't auto-detect format of logfile access.log: ignoring it\n" + kHelp);
}

TEST_F(LineLoop, ALogfileWithoutFormatsIsLeftAtOnce) {
  entry.formats = nullptr;
  read_logfile_lines(s, logfile("h\n"), entry);
  EXPECT_EQ(g_progress.lines_read, 0u);
}

TEST_F(LineLoop, ProgressEveryLineIsPlainEvenUnderCgi) {
  g_run.progress_freq = 1;
  g_diag.cgi = 1;
  start_progress();
  use_formats({"%S"});
  read_logfile_lines(s, logfile("a\nb\nc\n"), entry);
  EXPECT_EQ(without_times(errors.text()),
            "quorix: [TIME] 1 lines read\nquorix: [TIME] 2 lines read\nquorix: [TIME] 3 lines read\n");
}

TEST_F(LineLoop, ProgressFrequencyZeroWritesNothing) {
  g_run.progress_freq = 0;
  start_progress();
  use_formats({"%S"});
  read_logfile_lines(s, logfile("a\nb\nc\n"), entry);
  EXPECT_EQ(errors.text(), "");
  EXPECT_EQ(g_progress.lines_read, 3u);
}

TEST_F(LineLoop, TheCountRunsOnAcrossLogfiles) {
  g_run.progress_freq = 4;
  start_progress();
  use_formats({"%S"});
  read_logfile_lines(s, logfile(""), entry);  // an empty logfile counts nothing
  EXPECT_EQ(g_progress.lines_read, 0u);
  read_logfile_lines(s, logfile("a\nb\nc\n"), entry);
  EXPECT_EQ(errors.text(), "");
  read_logfile_lines(s, logfile("a\nb\nc\n"), entry);
  EXPECT_EQ(without_times(errors.text()), "quorix: [TIME] 4 lines read\n");
  EXPECT_EQ(g_progress.lines_read, 6u);
  EXPECT_EQ(g_progress.next_progress, 8u);
}

}  // namespace

namespace {

// Many lines counted at once give the progress lines that counting them one
// at a time gives, the count's wrap past 2^32 included.
TEST_F(LineLoop, ManyLinesCountedAtOnceAsOneAtATime) {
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
      g_progress.lines_read = c.read_before;
      g_progress.next_progress = c.read_before + c.frequency - c.read_before % (c.frequency ? c.frequency : 1);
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
    EXPECT_EQ(states[1].lines_read, states[0].lines_read);
    EXPECT_EQ(states[1].next_progress, states[0].next_progress);
    EXPECT_EQ(states[1].lines_in_run, states[0].lines_in_run);
  }
}

}  // namespace
