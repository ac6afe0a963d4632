/*
 * Tests inflating gzip logfiles inside the process, with a reader thread behind an open stream.
 * The helpers put gzip members together field by field, with isa-l supplying the deflate data, the
 * trailer and the header checksum, so that a test can damage, cut or join them exactly. The
 * fixture writes such content to a file, starts the reader on it, takes blocks until none are
 * left, and stops it to learn how the data ended. A started stream is stopped first and closed
 * after that.
 */
#include "input/gzip_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "test_support.h"

namespace {

using namespace std::string_literals;

// Header flags.
constexpr uint8_t kHeaderCrc = 0x02;
constexpr uint8_t kExtra = 0x04;
constexpr uint8_t kName = 0x08;
constexpr uint8_t kComment = 0x10;

void put_le(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// One gzip member of `text`, its header carrying the fields `flags` names
// (`extra` is the extra field's content).
std::string member(const std::string& text, uint8_t flags = 0, const std::string& extra = "") {
  std::string out = "\x1f\x8b\x08";
  out += static_cast<char>(flags);
  put_le(out, 0, 4);
  // The s suffix matters: as a plain literal this would end at its first NUL and append nothing.
  out += "\x00\x03"s;
  // Optional fields must come in gzip's fixed order: extra, name, comment, checksum. The extra
  // field's length takes two bytes, so extra must stay below 65536 bytes.
  if ((flags & kExtra) != 0) {
    put_le(out, static_cast<uint32_t>(extra.size()), 2);
    out += extra;
  }
  if ((flags & kName) != 0) out += "access.log"s + '\0';
  if ((flags & kComment) != 0) out += "rotated nightly"s + '\0';
  // The header checksum is the low 16 bits of a CRC-32 over all header bytes before it, so it is
  // added last.
  if ((flags & kHeaderCrc) != 0)
    put_le(out, crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(out.data()), out.size()) & 0xffff, 2);
  // Room to spare, because the one-shot deflate below fails if its output does not fit; the added
  // 1024 covers empty and tiny texts.
  std::vector<uint8_t> packed(text.size() + text.size() / 8 + 1024);
  isal_zstream stream;
  isal_deflate_init(&stream);
  stream.gzip_flag = IGZIP_GZIP_NO_HDR;  // the deflate data and the trailer
  stream.end_of_stream = 1;
  stream.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uint32_t>(text.size());
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uint32_t>(packed.size());
  EXPECT_EQ(isal_deflate_stateless(&stream), COMP_OK);
  out.append(reinterpret_cast<char*>(packed.data()), stream.total_out);
  return out;
}

// Lines that look like a log and compress as one does.
std::string log_text(int lines, unsigned seed = 1) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    // The seed wraps as unsigned arithmetic does, so the same seed gives the same text on each
    // run. From 1 it becomes 1103527590, whose top byte, 65, goes into the first line.
    seed = seed * 1103515245 + 12345;
    text += "10.0." + std::to_string(seed >> 24) + "." + std::to_string(i % 250) +
            " - - [22/Dec/2026:06:00:00 +0000] \"GET /page" + std::to_string((seed >> 8) % 5000) +
            ".html HTTP/1.1\" 200 " + std::to_string(seed % 9000) + "\n";
  }
  return text;
}

// Bytes that hardly compress at all.
std::string noise(std::size_t length, unsigned seed = 7) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    seed = seed * 1103515245 + 12345;
    text += static_cast<char>(' ' + (seed >> 16) % 94);
  }
  return text;
}

struct Inflated {
  std::string text;
  GzipEnd end;
};

class GzipReader : public ::testing::Test {
 protected:
  std::string file(const std::string& content) { return write_file(dir_ + "/log" + std::to_string(++files_) + ".gz", content); }

  // Returns null, with the file closed, when the reader declines the content or the command.
  // Otherwise the caller owns the stream and must stop the reader before closing it.
  std::FILE* start(const std::string& content, const char* command = "gzip -dc") {
    std::FILE* stream = std::fopen(file(content).c_str(), "rb");
    EXPECT_NE(stream, nullptr);
    if (stream != nullptr && !start_inflating(stream, command)) {
      std::fclose(stream);
      return nullptr;
    }
    return stream;
  }

  // Everything the reader hands out, then how it ended.
  Inflated inflate(const std::string& content) {
    Inflated result;
    std::FILE* stream = start(content);
    if (stream == nullptr) {
      ADD_FAILURE() << "not inflated";
      return result;
    }
    const char* data = nullptr;
    std::size_t size = 0;
    while (take_inflated_block(stream, data, size) && size > 0) result.text.append(data, size);
    result.end = stop_inflating(stream);
    std::fclose(stream);
    return result;
  }

  std::string dir_ = scratch_dir();
  int files_ = 0;
};

// The match is on spelling, not meaning: "-d -c" is accepted but "-c -d" is not, while extra
// blanks and tabs around the words do no harm. A redirection or a path makes a command count as
// not plain.
TEST(PlainGzipCommand, OnlyThePlainFormsAreDoneInProcess) {
  const struct {
    const char* command;
    bool plain;
  } cases[] = {
      {"gzip -dc", true},      {"gzip -cd", true},    {"gzip -d -c", true},     {"gunzip -c", true},
      {"zcat", true},          {" gzip\t -dc  ", true}, {"gzip -dc 2>/dev/null", false},
      {"gzip -d", false},      {"gzip -c -d", false}, {"/bin/gzip -dc", false}, {"gzip -dcf", false},
      {"zcatx", false},        {"gunzip", false},     {"bzip2 -dc", false},     {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_plain_gzip_command(c.command), c.plain) << '"' << c.command << '"';
}

TEST_F(GzipReader, OnlyAFileThatStartsWithTheMagicBytesIsInflated) {
  const struct {
    const char* label;
    std::string content;
    const char* command;
    bool inflated;
  } cases[] = {
      {"gzip member", member("a line\n"), "zcat", true},
      {"other command", member("a line\n"), "gzip -dc 2>/dev/null", false},
      {"empty file", "", "gzip -dc", false},
      {"first magic byte only", "\x1f", "gzip -dc", false},
      {"compress magic", "\x1f\x9d\x90 a .Z file", "gzip -dc", false},
      {"plain text", "10.0.0.1 - - [22/Dec/2026:06:00:00 +0000]\n", "gzip -dc", false},
  };
  for (const auto& c : cases) {
    std::FILE* stream = start(c.content, c.command);
    EXPECT_EQ(stream != nullptr, c.inflated) << c.label;
    if (stream == nullptr) continue;
    EXPECT_TRUE(is_inflating(stream)) << c.label;
    stop_inflating(stream);
    EXPECT_FALSE(is_inflating(stream)) << c.label;
    std::fclose(stream);
  }
}

TEST_F(GzipReader, EveryMemberIsReadAndTheEndSaysHowTheDataEnded) {
  std::string one = "10.0.0.1 - - [22/Dec/2026:06:00:00 +0000] \"GET / HTTP/1.1\" 200 512\n";
  std::string two = log_text(300);
  std::string whole = member(one);
  // A plain ten-byte header, then 07: its lowest bit marks the last block and the next two give
  // block type 3, which deflate reserves.
  std::string bad_block = "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x07\x00"s + std::string(8, '\0');
  std::string bad_crc = whole;
  // The trailer is the last eight bytes, four of checksum and then four of length, so this flips a
  // bit in the first checksum byte and the next change hits the last length byte.
  bad_crc[bad_crc.size() - 8] ^= 1;
  std::string bad_length = whole;
  bad_length[bad_length.size() - 1] ^= 1;
  std::string bad_method = whole;
  // Offset 2 is the method byte, where 8 means deflate; offset 3 below is the flag byte.
  bad_method[2] = 7;
  std::string reserved_flag = whole;
  reserved_flag[3] = 0x40;
  std::string encrypted = whole;
  encrypted[3] = 0x20;
  const struct {
    const char* label;
    std::string content;
    std::string text;
    GzipFault fault;
  } cases[] = {
      {"one member", whole, one, GzipFault::kNone},
      {"header fields", member(one, kExtra | kName | kComment | kHeaderCrc, "xy"), one, GzipFault::kNone},
      {"several members", member(one) + member("") + member(two, kName), one + two, GzipFault::kNone},
      {"empty member", member(""), "", GzipFault::kNone},
      {"zeros after the last member", whole + std::string(3000, '\0'), one, GzipFault::kNone},
      {"trailing garbage", whole + "not gzip\n", one, GzipFault::kTrailingGarbage},
      {"garbage after zeros", whole + std::string(10, '\0') + "x", one, GzipFault::kTrailingGarbage},
      {"lone magic byte after", whole + "\x1f", one, GzipFault::kTrailingGarbage},
      {"magic bytes alone", "\x1f\x8b", "", GzipFault::kTruncated},
      {"cut in the header", whole.substr(0, 7), "", GzipFault::kTruncated},
      {"cut in the trailer", whole.substr(0, whole.size() - 3), one, GzipFault::kTruncated},
      {"second member cut short", whole + member(two).substr(0, 15), one, GzipFault::kTruncated},
      {"checksum", bad_crc, one, GzipFault::kChecksum},
      {"length", bad_length, one, GzipFault::kChecksum},
      {"invalid block type", whole + bad_block, one, GzipFault::kCorrupt},
      {"unknown method", bad_method, "", GzipFault::kCorrupt},
      {"reserved flag", reserved_flag, "", GzipFault::kCorrupt},
      {"encrypted", whole + encrypted, one, GzipFault::kCorrupt},
  };
  for (const auto& c : cases) {
    Inflated got = inflate(c.content);
    EXPECT_EQ(got.text, c.text) << c.label;
    EXPECT_EQ(got.end.fault, c.fault) << c.label;
    // Running into a fault also counts as reaching the end; the flag tells this from a reader
    // stopped early.
    EXPECT_TRUE(got.end.reached_end) << c.label;
  }
}

TEST_F(GzipReader, MembersMeetWhereverTheFileIsReadInPieces) {
  // The file is read 32 KiB at a time: the first member's end is moved
  // across one such boundary a byte at a time through its extra field.
  std::string first = noise(100000);
  std::string second = log_text(40);
  std::size_t bare = member(first, kExtra).size();
  // The ends run from 12 bytes before offset 131072, which is four reads of 32 KiB, to 2 past it,
  // so the boundary falls in turn in the second member's ten-byte header, at the join and in the
  // first one's trailer. The extra field fills the gap from bare to end; bare must not exceed the
  // first end, or the subtraction wraps.
  for (std::size_t end = 131072 - 12; end <= 131072 + 2; ++end) {
    std::string content = member(first, kExtra, std::string(end - bare, 'e')) + member(second);
    ASSERT_EQ(content.size() - member(second).size(), end);
    Inflated got = inflate(content);
    EXPECT_TRUE(got.text == first + second) << "first member ends at " << end;
    EXPECT_EQ(got.end.fault, GzipFault::kNone) << "first member ends at " << end;
  }
}

TEST_F(GzipReader, ALargeFileComesThroughWhole) {
  std::string text = log_text(60000);
  std::string content = member(text.substr(0, 1000000)) + member(text.substr(1000000));
  Inflated got = inflate(content);
  EXPECT_TRUE(got.text == text) << got.text.size() << " of " << text.size() << " bytes";
  EXPECT_EQ(got.end.fault, GzipFault::kNone);
}

TEST_F(GzipReader, TheDataBeforeAFaultDeepInTheFileIsRead) {
  std::string text = log_text(20000);
  std::string whole = member(text);
  std::string damaged = whole;
  for (std::size_t i = whole.size() / 2; i < whole.size() / 2 + 64; ++i) damaged[i] = static_cast<char>(0xff);
  const struct {
    const char* label;
    std::string content;
  } cases[] = {
      {"cut short", whole.substr(0, whole.size() / 2)},
      {"damaged", damaged},
  };
  for (const auto& c : cases) {
    Inflated got = inflate(c.content);
    // Which fault comes up depends on how the damaged bits decode, and text after the damage may
    // be wrong. The fault lies halfway through the packed data, so comparing only the first
    // quarter of the text leaves a margin.
    EXPECT_NE(got.end.fault, GzipFault::kNone) << c.label;
    EXPECT_GT(got.text.size(), text.size() / 4) << c.label;
    EXPECT_EQ(got.text.substr(0, text.size() / 4), text.substr(0, text.size() / 4)) << c.label;
  }
}

TEST_F(GzipReader, StoppingBeforeTheEndIsNoFault) {
  std::string content = member(log_text(60000));
  // With 0 the reader is stopped before a single block is taken. The log must hold more than three
  // blocks, or the reader could reach its end.
  for (int taken : {0, 1, 3}) {
    std::FILE* stream = start(content);
    ASSERT_NE(stream, nullptr);
    const char* data = nullptr;
    std::size_t size = 0;
    for (int i = 0; i < taken; ++i) ASSERT_TRUE(take_inflated_block(stream, data, size) && size > 0);
    GzipEnd end = stop_inflating(stream);
    EXPECT_FALSE(end.reached_end) << taken;
    EXPECT_EQ(end.fault, GzipFault::kNone) << taken;
    std::fclose(stream);
  }
}

// The signals the reader thread blocks, from the kernel's view of it.
std::vector<uint64_t> other_threads_blocked_signals() {
  std::vector<uint64_t> masks;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return masks;
  while (dirent* task = readdir(tasks)) {
    // On Linux the main thread's id equals the process id, so this leaves the other threads.
    if (task->d_name[0] == '.' || std::atoi(task->d_name) == getpid()) continue;
    std::ifstream status(std::string("/proc/self/task/") + task->d_name + "/status");
    for (std::string line; std::getline(status, line);) {
      // The mask is hexadecimal and follows the seven characters of "SigBlk:"; stoull skips the
      // tab before it.
      if (line.rfind("SigBlk:", 0) == 0) masks.push_back(std::stoull(line.substr(7), nullptr, 16));
    }
  }
  closedir(tasks);
  return masks;
}

TEST_F(GzipReader, TheReaderThreadLeavesSignalsToTheMainThread) {
  std::FILE* stream = start(member(log_text(60000)));
  ASSERT_NE(stream, nullptr);
  // The masks must be read while the reader thread is still there, so before stop_inflating. The
  // skip comes after the cleanup because it returns from the test.
  std::vector<uint64_t> masks = other_threads_blocked_signals();
  stop_inflating(stream);
  std::fclose(stream);
  if (masks.empty()) GTEST_SKIP() << "no view of the threads' signal masks";
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    // Signal n is bit n - 1 of the mask: SIGINT, number 2, is tested with 0x2.
    for (uint64_t mask : masks) EXPECT_NE(mask & (uint64_t{1} << (signal - 1)), 0u) << "signal " << signal;
  }
}

}  // namespace
