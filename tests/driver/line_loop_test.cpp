#include "driver/line_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "config/run_values.h"
#include "test_support.h"

namespace {

char all_warnings[] = "CDEFLMR";
char all_debug[] = "CDFSUV";
char logfile_name[] = "access.log";

const std::string kBanner = "quorix: Vantrel version 5.0/Linux\n";
const std::string kHelp = "  (For help on all errors and warnings, see Quorix's docs/errors.html)\n";

// What the fake stages were asked to do.
struct Record {
  std::deque<std::pair<LineResult, int>> script;  // one answer per parse call
  std::vector<const LogFormat*> tried;
  std::vector<const PresenceVector*> processed;
  std::vector<std::pair<std::string, int>> corrupt;
  FormatList* check_answer = nullptr;
  int checks = 0;
};
Record record;

LineResult fake_parse(Settings&, std::FILE*, LogfileEntry&, const LogFormat& format, int& consumed) {
  record.tried.push_back(&format);
  if (record.script.empty()) return kEndOfInput;
  auto [result, taken] = record.script.front();
  record.script.pop_front();
  consumed = taken;
  return result;
}
void fake_process(Settings&, std::FILE*, LogfileEntry&, const PresenceVector& presence) { record.processed.push_back(&presence); }
void fake_corrupt(Settings&, std::FILE*, LogfileEntry&, const char* reason, int column) { record.corrupt.emplace_back(reason, column); }
FormatList* fake_check(Settings&, LogfileEntry&) {
  ++record.checks;
  return record.check_answer;
}
const LineSteps kFakeSteps = {fake_parse, fake_process, fake_corrupt, fake_check};

std::string without_times(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(\[[0-9]{2}:[0-9]{2}:[0-9]{2}\])"), "[TIME]");
}

class LineLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    record = Record{};
    set_owned_string(&g_diag.warning_classes, all_warnings);
    set_owned_string(&g_diag.debug_classes, all_debug);
    formats[0].next = &formats[1];
    formats[1].next = &formats[2];
    entry.name = logfile_name;
    entry.formats = &formats[0];
    start_progress();
  }
  // Feeds `lines` parsed lines through a logfile with the first format.
  void read_lines(int lines) {
    for (int i = 0; i < lines; ++i) record.script.emplace_back(kLineParsed, 0);
    record.script.emplace_back(kEndOfInput, 0);
    read_logfile_lines(s, nullptr, entry, kFakeSteps);
  }
  Settings& s = fresh_settings();
  CapturedErrors errors;
  LogFormat formats[3];
  LogfileEntry entry;
};

TEST_F(LineLoop, TheFirstFormatThatAnswersProcessesTheLine) {
  record.script = {{kNoMatch, 3}, {kLineParsed, 0}};
  read_logfile_lines(s, nullptr, entry, kFakeSteps);
  EXPECT_EQ(record.tried, (std::vector<const LogFormat*>{&formats[0], &formats[1], &formats[0]}));
  EXPECT_EQ(record.processed, (std::vector<const PresenceVector*>{&formats[1].presence}));
  EXPECT_TRUE(record.corrupt.empty());
  EXPECT_EQ(g_progress.lines_read, 1u);
}

TEST_F(LineLoop, AnUnmatchedLineIsCorruptAtTheFurthestColumn) {
  record.script = {{kNoMatch, 4}, {kNoMatch, 17}, {kNoMatch, 9}, {kLineParsed, 0}};
  read_logfile_lines(s, nullptr, entry, kFakeSteps);
  EXPECT_EQ(record.corrupt, (std::vector<std::pair<std::string, int>>{{"", 17}}));
  EXPECT_EQ(record.processed.size(), 1u);
  EXPECT_EQ(g_progress.lines_read, 2u);
}

TEST_F(LineLoop, AHeaderFormatIsUsedFromTheNextLine) {
  LogFormat header_format;
  g_run.current_formats = &header_format;
  record.check_answer = &header_format;
  record.script = {{kFormatReplaced, 0}, {kLineParsed, 0}};
  read_logfile_lines(s, nullptr, entry, kFakeSteps);
  EXPECT_EQ(entry.formats, &header_format);
  EXPECT_EQ(record.checks, 1);
  EXPECT_EQ(record.tried, (std::vector<const LogFormat*>{&formats[0], &header_format, &header_format}));
  EXPECT_EQ(record.processed, (std::vector<const PresenceVector*>{&header_format.presence}));
  EXPECT_EQ(g_progress.lines_read, 2u);
}

TEST_F(LineLoop, AHeaderFormatWithNothingToAnalyseEndsTheLogfile) {
  record.check_answer = nullptr;
  record.script = {{kFormatReplaced, 0}, {kLineParsed, 0}};
  read_logfile_lines(s, nullptr, entry, kFakeSteps);
  EXPECT_EQ(record.tried.size(), 1u);
  EXPECT_EQ(g_progress.lines_read, 1u);
  EXPECT_EQ(errors.text(), kBanner + "F: Ignoring logfile access.log, which contains no items being analysed\n");
}

TEST_F(LineLoop, AnUndetectableFormatIsReportedAndEndsTheLogfile) {
  record.script = {{kCannotDetect, 0}, {kLineParsed, 0}};
  read_logfile_lines(s, nullptr, entry, kFakeSteps);
  EXPECT_EQ(record.tried.size(), 1u);
  EXPECT_TRUE(record.processed.empty());
  EXPECT_EQ(g_progress.lines_read, 1u);
  EXPECT_EQ(errors.text(),
            kBanner + "quorix: Warning F: Can't auto-detect format of logfile access.log: ignoring it\n" + kHelp);
}

TEST_F(LineLoop, ALogfileWithoutFormatsIsLeftAtOnce) {
  entry.formats = nullptr;
  record.script = {{kNoMatch, 0}};
  read_logfile_lines(s, nullptr, entry, kFakeSteps);
  EXPECT_TRUE(record.tried.empty());
  EXPECT_EQ(g_progress.lines_read, 0u);
}

TEST_F(LineLoop, ProgressEveryLineIsPlainEvenUnderCgi) {
  g_run.progress_freq = 1;
  g_diag.cgi = 1;
  start_progress();
  read_lines(3);
  EXPECT_EQ(without_times(errors.text()),
            "quorix: [TIME] 1 lines read\nquorix: [TIME] 2 lines read\nquorix: [TIME] 3 lines read\n");
}

TEST_F(LineLoop, ProgressFrequencyZeroWritesNothing) {
  g_run.progress_freq = 0;
  start_progress();
  read_lines(3);
  EXPECT_EQ(errors.text(), "");
  EXPECT_EQ(g_progress.lines_read, 3u);
}

TEST_F(LineLoop, TheCountRunsOnAcrossLogfiles) {
  g_run.progress_freq = 4;
  start_progress();
  read_lines(0);  // an empty logfile counts nothing
  EXPECT_EQ(g_progress.lines_read, 0u);
  read_lines(3);
  EXPECT_EQ(errors.text(), "");
  read_lines(3);
  EXPECT_EQ(without_times(errors.text()), "quorix: [TIME] 4 lines read\n");
  EXPECT_EQ(g_progress.lines_read, 6u);
  EXPECT_EQ(g_progress.next_progress, 8u);
}

}  // namespace
