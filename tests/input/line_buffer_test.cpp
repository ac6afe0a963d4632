/*
 * Checks the window of bytes between a stdio stream and the line parser: filling it, moving an
 * unfinished line to its start, and scanning for line ends. The tests put their bytes in a
 * temporary file, fill a new buffer from it and set the cursor and line start by hand. The scans
 * work from those pointers and may refill, which is why they are given the stream too.
 */
#include "input/line_buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "test_support.h"

namespace {

class LineBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh_settings(); }
  void TearDown() override {
    if (stream_ != nullptr) std::fclose(stream_);
  }
  // A file holding `data`, read from its start by a fresh window.
  std::FILE* open(const std::string& data) {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = std::tmpfile();
    std::fwrite(data.data(), 1, data.size(), stream_);
    std::rewind(stream_);
    buffer_ = std::make_unique<LineBuffer>();
    return stream_;
  }
  LineBuffer& b() { return *buffer_; }
  std::FILE* stream_ = nullptr;
  std::unique_ptr<LineBuffer> buffer_;
};

std::string numbered_bytes(std::size_t size) {
  std::string data;
  // Counting text such as "0,1,2," differs from place to place, so a lost, repeated or moved block
  // shows up in a comparison.
  for (std::size_t i = 0; data.size() < size; ++i) data += std::to_string(i) + ",";
  data.resize(size);
  return data;
}

TEST_F(LineBufferTest, FillsInAnyPiecesReadTheStreamThroughAndMarkItsEnd) {
  std::string data = numbered_bytes(600000);  // more than two blocks
  std::FILE* stream = open(data);
  std::string read;
  // The piece sizes run 1, 8, 57, 400, 2801, 19608, 17213 and so on; the remainder plus one keeps
  // them between 1 and 30011, so no fill asks for zero bytes.
  for (std::size_t piece = 1; buffer_fill(b(), stream, b().storage, piece) == 0; piece = piece * 7 % 30011 + 1) {
    read.append(b().buf_start, static_cast<std::size_t>(b().data_end - b().buf_start));
    b().cursor = b().buf_start;
  }
  EXPECT_EQ(read, data);
  // Whoever closes a decompressor's stream asks whether it was read to its end.
  EXPECT_NE(std::feof(stream), 0);
}

TEST_F(LineBufferTest, ARefillMovesTheLineToTheStartAndKeepsTheCursorInIt) {
  std::string data = numbered_bytes(50000);
  std::FILE* stream = open(data);
  ASSERT_EQ(buffer_fill(b(), stream, b().storage, kLineBufferSize), 0);
  // The 20000 bytes from here on fit in the buffer, so one refill brings in the whole rest of the
  // file.
  b().line_start = b().buf_start + 30000;
  b().cursor = b().buf_start + 30010;
  buffer_refill(b(), stream);
  EXPECT_EQ(b().line_start, b().buf_start);
  EXPECT_EQ(b().cursor, b().buf_start + 10);
  EXPECT_EQ(std::string(b().buf_start, b().data_end), data.substr(30000));
  EXPECT_EQ(b().refill_mark, b().data_end - 30);
}

TEST_F(LineBufferTest, SkipToLineEndStopsAtTheLineEndPastNulBytes) {
  std::string data("ab\0cd\r\nnext\n", 12);
  std::FILE* stream = open(data);
  ASSERT_EQ(buffer_fill(b(), stream, b().storage, kLineBufferSize), 0);
  b().cursor = b().line_start = b().buf_start;
  skip_to_line_end(b(), stream);
  // The five bytes are "ab", the NUL and "cd"; the scan stops on the CR, and the next call takes
  // CR and LF as one line end.
  EXPECT_EQ(b().cursor - b().line_start, 5);
  EXPECT_TRUE(skip_line_end(b(), stream));
  EXPECT_EQ(std::string(b().cursor, 4), "next");
  EXPECT_FALSE(skip_line_end(b(), stream));
}

TEST_F(LineBufferTest, AScanRefillsOnceUnlessTheLineFillsTheBuffer) {
  // A line end just past the first fill is found after one refill.
  std::string data = std::string(kLineBufferSize + 100, 'x') + "\nrest\n";
  std::FILE* stream = open(data);
  ASSERT_EQ(buffer_fill(b(), stream, b().storage, kLineBufferSize), 0);
  // Starting 200 bytes in leaves room for a refill. The line end is at kLineBufferSize + 100 in
  // the file, hence kLineBufferSize - 100 from the line start.
  b().cursor = b().line_start = b().buf_start + 200;
  skip_to_line_end(b(), stream);
  EXPECT_EQ(b().cursor - b().line_start, kLineBufferSize - 100);
  EXPECT_EQ(*b().cursor, '\n');
  // From the buffer's start the line fills it: the scan stops at the end.
  stream = open(data);
  ASSERT_EQ(buffer_fill(b(), stream, b().storage, kLineBufferSize), 0);
  b().cursor = b().line_start = b().buf_start;
  skip_to_line_end(b(), stream);
  EXPECT_EQ(b().cursor, b().data_end);
  EXPECT_EQ(find_line_end(b(), stream), nullptr);
}

}  // namespace
