#include "input/format_plan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/mem_pool.h"
#include "input/builtin_formats.h"
#include "input/format_lists.h"
#include "input/log_reader.h"
#include "input/line_reader.h"
#include "records/line_fields.h"
#include "test_support.h"

namespace {

// The first format that `text` (a built-in name or a format string) adds.
const LogFormat& compiled(const char* text) {
  std::string copy = text;
  FormatList* list = nullptr;
  EXPECT_EQ(add_formats(list, copy.data()), kFormatCompiled) << text;
  return *list;
}

TEST(FormatPlan, TheCommonShapesAreReadStraightThrough) {
  fresh_settings();
  const struct {
    const char* format;
    const char* shapes;  // of the formats the text adds, in order
  } cases[] = {
      {"COMBINED", "combined-1 combined-2 combined-3"},
      {"COMMON", "common-1 common-2 common-3"},
      {"MS-COMMON", "common-1-own common-2 common-3"},
      {"%S %j %u [%d/%M/%Y:%h:%n:%j] \"%r\" %c %b \"%f\" %B", "general"},
      {"%S %j %u [%d/%M/%Y:%h:%n:%j] \"%r\" %c %b \"%f\" \"%B\"", "combined-3"},
      // Other literals, as the plan fuzzing reads them.
      {"%S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r%wHTTP/%j\" %c %b \"%f\" \"%B\"", "combined-1-own"},
      {"%S %j %u <%d/%M/%Y:%h:%n:%j] \"%j%w%r\" %c %b \"%f\" \"%B\"", "combined-2-own"},
      {"%S %j %u [%d/%M/%Y:%h:%n:%j] \"%r\" %c %b \"%f\" <%B\"", "combined-3-own"},
      {"%S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r\"  %c %b", "common-2-own"},
      {"%S %j %u [%d/%M/%Y:%h:%n:%j] \"%r\" %c -%b", "common-3-own"},
      {"MICROSOFT-NA", "general general"},
      {"REFERRER", "general general"},
      {"EXTENDED", "none general"},  // the header item is the chain's alone
  };
  for (const auto& c : cases) {
    std::string shapes;
    for (const LogFormat* format = &compiled(c.format); format != nullptr; format = format->next)
      shapes += std::string(shapes.empty() ? "" : " ") + (format->plan != nullptr ? format->plan->shape : "none");
    EXPECT_EQ(shapes, c.shapes) << c.format;
  }
}

class PlanReading : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_settings();
    reader_ = std::make_unique<LogReader>();
  }
  void TearDown() override {
    if (stream_ != nullptr) std::fclose(stream_);
  }
  // Fills a fresh window with `data` and reads its first line with the plan.
  bool plan_reads(const LogFormat& format, const std::string& data) {
    stream_ = fmemopen(const_cast<char*>(data.data()), data.size(), "rb");
    LineBuffer& b = reader_->buffer;
    start_new_file(b);
    if (buffer_fill(b, stream_, b.storage, kLineBufferSize) < 0) return false;
    b.cursor = b.line_start = b.buf_start;
    return parse_with_plan(*reader_, stream_, *format.plan);
  }
  LineFields& fields() { return reader_->fields; }
  std::unique_ptr<LogReader> reader_;
  std::FILE* stream_ = nullptr;
};

const char kLine[] = "1.2.3.4 - bob [10/Oct/2000:13:55:36 -0700] \"GET /a.html HTTP/1.0\" 200 2326 \"http://r/\" \"Moz\"";
// Enough lines after the first that it lies well inside the data.
const std::string kRest = std::string("\n") + std::string(200, 'x') + "\n";

TEST_F(PlanReading, APlainLineIsReadAsTheChainReadsIt) {
  const LogFormat& format = compiled("COMBINED");
  ASSERT_TRUE(plan_reads(format, kLine + kRest));
  EXPECT_STREQ(fields().strings[kHostItem], "1.2.3.4");
  EXPECT_STREQ(fields().strings[kUserItem], "bob");
  EXPECT_STREQ(fields().strings[kFileItem], "/a.html");
  EXPECT_STREQ(fields().strings[kReferrerItem], "http://r/");
  EXPECT_STREQ(fields().strings[kBrowserItem], "Moz");
  EXPECT_EQ(fields().day, 10);
  EXPECT_EQ(fields().month, 9);
  EXPECT_EQ(fields().year, 2000);
  EXPECT_EQ(fields().hour, 13);
  EXPECT_EQ(fields().minute, 55);
  EXPECT_EQ(fields().status, 200);
  EXPECT_EQ(fields().bytes, 2326);
  EXPECT_EQ(reader_->buffer.cursor - reader_->buffer.line_start, static_cast<std::ptrdiff_t>(sizeof kLine));
}

// The fields stand in the line buffer, each ended by a NUL over its
// separator, and nothing is copied to a pool; the line can be put back as
// it was read, to be shown.
TEST_F(PlanReading, TheFieldsAreViewsOfTheLineThatCanBePutBack) {
  const LogFormat& format = compiled("COMBINED");
  const std::string data = kLine + kRest;
  ASSERT_TRUE(plan_reads(format, data));
  const LineBuffer& b = reader_->buffer;
  for (int kind : {kHostItem, kUserItem, kFileItem, kReferrerItem, kBrowserItem}) {
    const char* text = fields().strings[kind];
    EXPECT_TRUE(text >= b.line_start && text < b.cursor) << "kind " << kind;
    EXPECT_EQ(fields().pools[kind].carve_start, nullptr) << "kind " << kind;
  }
  EXPECT_EQ(field_length(fields(), kFileItem), 7u);
  EXPECT_NE(std::string(b.line_start, data.size()), data);
  restore_line_text(fields());
  EXPECT_EQ(std::string(b.line_start, data.size()), data);
}

TEST_F(PlanReading, TheDateOfTheLineBeforeIsTakenOnlyWhenItsTextIsTheSame) {
  const LogFormat& format = compiled("COMBINED");
  const struct {
    const char* date;  // in place of "10/Oct/2000:13:55"
    bool read;
    int32_t day, month, year, hour, minute;
  } cases[] = {
      {"10/Oct/2000:13:55", true, 10, 9, 2000, 13, 55},
      {"10/Oct/2000:13:55", true, 10, 9, 2000, 13, 55},
      {"10/Oct/2000:13:56", true, 10, 9, 2000, 13, 56},
      {"10/Nov/2000:13:56", true, 10, 10, 2000, 13, 56},
      {" 9/Nov/2000: 7:56", true, 9, 10, 2000, 7, 56},
      {"10/Xyz/2000:13:56", false, 0, 0, 0, 0, 0},
      {"10/Nov/2000:13:56", true, 10, 10, 2000, 13, 56},
  };
  for (const auto& c : cases) {
    clear_line_values(fields());
    std::string line = std::string(kLine).replace(15, 17, c.date);
    EXPECT_EQ(plan_reads(format, line + kRest), c.read) << c.date;
    if (c.read) {
      EXPECT_EQ(fields().day, c.day) << c.date;
      EXPECT_EQ(fields().month, c.month) << c.date;
      EXPECT_EQ(fields().year, c.year) << c.date;
      EXPECT_EQ(fields().hour, c.hour) << c.date;
      EXPECT_EQ(fields().minute, c.minute) << c.date;
    }
    std::fclose(stream_);
    stream_ = nullptr;
  }
}

// A line that the end of the first fill cuts, or that starts just before
// it, is moved to the buffer's start with the rest of it read in, and the
// plan reads it there; a line well inside the data is left where it is.
TEST_F(PlanReading, ALineNearTheEndOfTheDataIsMovedForThePlanToRead) {
  const LogFormat& format = compiled("COMBINED");
  // The line with the line end that kRest starts with.
  const std::size_t line_size = sizeof kLine;
  for (std::size_t before_end : {std::size_t{0}, std::size_t{40}, line_size + 20, std::size_t{kPlanLineRoom} + 200}) {
    // Filler lines up to the line, which starts `before_end` bytes before
    // the end of the first fill.
    std::string data;
    std::size_t start = static_cast<std::size_t>(kLineBufferSize) - line_size - before_end;
    while (data.size() + 100 < start) data += std::string(99, 'x') + "\n";
    data += std::string(start - data.size() - 1, 'y') + "\n";
    data += kLine + kRest;
    stream_ = fmemopen(data.data(), data.size(), "rb");
    LineBuffer& b = reader_->buffer;
    start_new_file(b);
    ASSERT_EQ(buffer_fill(b, stream_, b.storage, kLineBufferSize), 0);
    b.cursor = b.line_start = b.buf_start + start;
    uint32_t refills = b.refills;
    ASSERT_TRUE(plan_reads_line(*reader_, stream_, format)) << before_end;
    bool near = before_end < kPlanLineRoom;
    EXPECT_EQ(b.refills, refills + (near ? 1 : 0)) << before_end;
    EXPECT_EQ(b.line_start == b.buf_start, near) << before_end;
    EXPECT_STREQ(fields().strings[kFileItem], "/a.html") << before_end;
    EXPECT_STREQ(fields().strings[kBrowserItem], "Moz") << before_end;
    EXPECT_EQ(fields().bytes, 2326) << before_end;
    EXPECT_EQ(b.cursor - b.line_start, static_cast<std::ptrdiff_t>(line_size)) << before_end;
    std::fclose(stream_);
    stream_ = nullptr;
  }
}

TEST_F(PlanReading, WhatIsNotPlainIsLeftToTheChainWithNothingChanged) {
  const LogFormat& format = compiled("COMBINED");
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"a line ending near the end of the data", std::string(kLine) + "\n"},
      {"a tab in a field", std::string(kLine).replace(0, 1, "\t") + kRest},
      {"a NUL in a field", std::string(kLine).replace(1, 1, std::string(1, '\0')) + kRest},
      {"a line the format does not match", std::string(kLine).replace(14, 1, "(") + kRest},
      {"a line without its closing quote", std::string(kLine, sizeof kLine - 2) + kRest},
  };
  for (const auto& c : cases) {
    clear_line_values(fields());
    EXPECT_FALSE(plan_reads(format, c.data)) << c.what;
    EXPECT_EQ(reader_->buffer.cursor, reader_->buffer.line_start) << c.what;
    // Not one byte of the line is changed for the chain, which reads it next.
    EXPECT_EQ(std::string(reader_->buffer.line_start, c.data.size()), c.data) << c.what;
    // What the plan carved went back, as a failed format gives it back.
    for (int kind = 0; kind < kItemKinds; ++kind) {
      EXPECT_EQ(fields().strings[kind], nullptr) << c.what;
      EXPECT_EQ(fields().pools[kind].carve_end, fields().pools[kind].carve_start) << c.what;
    }
    std::fclose(stream_);
    stream_ = nullptr;
  }
}

}  // namespace
