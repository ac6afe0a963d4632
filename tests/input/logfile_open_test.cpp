/*
 * Follows a logfile from opening to closing: which stream an entry gets, how its bytes reach the
 * line buffer, and what is reported when it is closed. The opening tests set decompression rules
 * through configuration commands, then read the stream and compare the captured messages with the
 * expected text. The closing tests need no stream; they fill in an entry's counts, times and
 * formats and check the statistics, the run's totals and the warnings. Entries are closed in a
 * chosen order there, because the overlap check compares an entry with those before it.
 */
#include "input/logfile_open.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "config/config_reader.h"
#include "format_builder.h"
#include "input/format_items.h"
#include "input/format_listing.h"
#include "input/log_reader.h"
#include "records/line_fields.h"
#include "records/run_values.h"
#include "test_support.h"

namespace {

// These are writable arrays that last for the whole run. One test also compares a pointer with
// all_warnings to tell which set of classes is in force.
char all_warnings[] = "CDEFLMR";
char all_debug[] = "CDFSUV";

std::string read_all(std::FILE* stream) {
  std::string text;
  char buffer[4096];
  // A pipe may hand over its data in small portions, so only a read of zero bytes ends the loop,
  // not a short one.
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, got);
  return text;
}

// What the line reader gets of a logfile's stream, decompressed in-process
// or not: the line buffer's block reads are its one way in.
std::string read_as_logfile(LineBuffer& b, std::FILE* stream) {
  start_new_file(b);
  std::string text;
  // Each fill is copied out before the next one, which writes over the same storage. A nonzero
  // result ends the loop, whether it stands for the end or for a failed read.
  while (buffer_fill(b, stream, b.storage, kLineBufferSize) == 0) {
    text.append(b.storage, static_cast<std::size_t>(b.data_end - b.storage));
    b.cursor = b.storage;  // the same stream goes on
  }
  return text;
}

// Asks the shell whether it can find the tool, so that tests can be skipped on systems without it.
bool tool_exists(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0; }

// Makes `path` hold `content` compressed by `compressor` (which writes to
// standard output), through a plain temporary name so the shell never sees
// the final one.
void write_compressed(const std::string& dir, const std::string& path, const std::string& content,
                      const std::string& compressor) {
  std::string plain = write_file(dir + "/plain.tmp", content);
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_EQ(std::system((compressor + " <" + plain + " >" + dir + "/packed.tmp").c_str()), 0);
  // rename takes the name as plain bytes, so spaces, quotes and dollar signs in it need no
  // quoting.
  ASSERT_EQ(std::rename((dir + "/packed.tmp").c_str(), path.c_str()), 0);
  std::remove(plain.c_str());
}

// Some thousands of distinct lines, so a compressed copy is long enough to
// cut in the middle of its data.
std::string sample_log(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i)
    text += "10.0.0." + std::to_string(i % 250) + " - - [22/Dec/2026:06:" + std::to_string(i % 60) +
            ":00 +0000] \"GET /page" + std::to_string(i * 7919 % 100003) + ".html HTTP/1.1\" 200 " +
            std::to_string(i * 31 % 9000) + "\n";
  return text;
}

// Captures messages from the start of each test, with the warning and debug classes these tests
// look for turned on. It also owns the entries and their names, which have to stay in place while
// a test uses them.
class LogfileOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    errors_ = std::make_unique<UnwrappedErrors>();
    set_owned_string(&g_diag.warning_classes, all_warnings);
    set_owned_string(&g_diag.debug_classes, all_debug);
  }

  // One configuration line, as the reader hands it over.
  void command(const char* keyword, const char* arg1, const char* arg2 = nullptr) {
    std::string k = keyword, a1 = arg1, a2 = arg2 != nullptr ? arg2 : "";
    // A missing second argument is passed as a null pointer with a count of 1, which is not the
    // same as an empty second argument.
    config_dispatch(s_, k.data(), a1.data(), arg2 != nullptr ? a2.data() : nullptr, arg2 != nullptr ? 2 : 1);
  }

  // Both the name and the entry are allocated singly, so a reference returned here, and the name
  // pointer inside it, stay valid when the vectors grow on later calls.
  LogfileEntry& entry(const std::string& name) {
    names_.push_back(std::make_unique<std::string>(name));
    entries_.push_back(std::make_unique<LogfileEntry>());
    entries_.back()->name = names_.back()->data();
    return *entries_.back();
  }

  std::string errors() { return without_banner_and_help(errors_->text()); }

  Settings& s_ = fresh_settings();
  std::unique_ptr<UnwrappedErrors> errors_;
  std::vector<std::unique_ptr<std::string>> names_;
  std::vector<std::unique_ptr<LogfileEntry>> entries_;
};

// ---------------------------------------------------------------- open_entry

TEST_F(LogfileOpen, StandardInputIsReadOnceAndNeverDecompressed) {
  // This rule matches any name, and "false" gives no output; if standard input went through it,
  // the stream returned would not be stdin itself.
  command("UNCOMPRESS", "*", "false");
  LogfileEntry& as_cache = entry("-");
  LogfileEntry& as_log = entry("stdin");
  EXPECT_EQ(open_entry(as_cache, "cache file"), stdin);
  EXPECT_EQ(as_cache.is_pipe, 0);
  // "-" and "stdin" both name standard input, so the second open finds it taken, although the
  // entry and its role are different.
  EXPECT_EQ(open_entry(as_log, "logfile"), nullptr);
  EXPECT_EQ(errors(),
            "F: Opening stdin as cache file\n"
            "quorix: Warning F: stdin already used; cannot use it as logfile\n");
}

TEST_F(LogfileOpen, FilesThatDoNotOpenAreSkippedWithAWarning) {
  std::string dir = scratch_dir();
  ASSERT_EQ(mkdir((dir + "/logs").c_str(), 0755), 0);
  // A file that is simply not there needs no reason; any other failure
  // gives the system's.
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {{dir + "/missing.log", ""}, {dir + "/logs", ": Is a directory"}};
  for (const auto& c : cases) {
    // A capture for each case keeps its messages apart from those of the other cases.
    UnwrappedErrors capture;
    EXPECT_EQ(open_entry(entry(c.name), "logfile"), nullptr) << c.name;
    EXPECT_EQ(without_banner_and_help(capture.text()),
              "quorix: Warning F: Failed to open logfile " + c.name + c.reason + ": ignoring it\n");
  }
}

TEST_F(LogfileOpen, TheFirstMatchingRuleDecompressesAndPatternNamesAreReadAsTheyAre) {
  std::string dir = scratch_dir();
  // The file name is added at the end of the command, so after "<" it becomes the shell's input.
  // Capital letters in the output then prove that this rule was used; had the later "*" rule won,
  // the output would be empty.
  command("UNCOMPRESS", "*.txt", "tr a-z A-Z <");
  command("UNCOMPRESS", "*", "false");
  const struct {
    std::string name;
    std::string content;
    bool piped;
  } cases[] = {
      {"access.txt", "get /index\n", true},
      {"acc*ss.txt", "get /star\n", false},
      {"acc?ss.txt", "get /question\n", false},
  };
  for (const auto& c : cases) {
    UnwrappedErrors capture;
    // The first five characters are "get /" in each case, so the file holds exactly c.content.
    std::string path = write_file(dir + "/" + c.name, "get /" + c.content.substr(5));
    LogfileEntry& e = entry(path);
    std::FILE* stream = open_entry(e, "logfile");
    ASSERT_NE(stream, nullptr) << c.name;
    std::string expected = c.piped ? "GET /INDEX\n" : c.content;
    // Names that contain "*" or "?" come back in small letters: they are opened directly, although
    // both rules would match them.
    EXPECT_EQ(read_all(stream), expected) << c.name;
    EXPECT_EQ(e.is_pipe, c.piped ? 1 : 0) << c.name;
    std::string log = "F: Opening " + path + " as logfile\n";
    if (c.piped) log += "F:   Using tr a-z A-Z < to uncompress it\n";
    EXPECT_EQ(without_banner_and_help(capture.text()), log) << c.name;
    close_entry(s_, stream, false, e, true, "logfile");
  }
}

TEST_F(LogfileOpen, RealDecompressorsReadAnyNameAsOnePlainArgument) {
  const struct {
    const char* tool;
    const char* pattern;
    const char* command;
    const char* compressor;
    std::string name;
  } cases[] = {
      {"gzip", "*-piped.gz", "exec gzip -dc", "gzip -c", "we ird $(touch hacked); 'q\" -piped.gz"},
      {"gzip", "*.gz", "gzip -dc", "gzip -c", "access.log.gz"},
      {"bzip2", "*.bz2", "bzip2 -dc", "bzip2 -c", "we ird $(touch hacked); `touch hacked2` 'q\" | x.log.bz2"},
      {"xz", "*.xz", "xz -dc", "xz -c", "-dash.log.xz"},
  };
  // All tools are looked for before any file is made, so the test either runs every case or is
  // skipped as a whole.
  for (const auto& c : cases) {
    if (!tool_exists(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
  }
  std::string dir = scratch_dir();
  char here[4096];
  // The working directory belongs to the whole process, so it is noted here and set back at the
  // end for the tests that follow.
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // The name that begins with '-' is relative, as a LOGFILE name with a
  // directory part may be.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::string content = sample_log(200);
  for (const auto& c : cases) {
    // Rules are added as the loop goes, and the first match wins. "*-piped.gz" therefore has to
    // come before "*.gz", which would match the first name too.
    command("UNCOMPRESS", c.pattern, c.command);
    write_compressed(dir, dir + "/" + c.name, content, c.compressor);
    UnwrappedErrors capture;
    LogfileEntry& e = entry(c.name);
    std::FILE* stream = open_entry(e, "logfile");
    ASSERT_NE(stream, nullptr) << c.name;
    auto buffer = std::make_unique<LineBuffer>();
    // The bytes are read through the line buffer, as in a real run, and must equal the text before
    // compression.
    EXPECT_EQ(read_as_logfile(*buffer, stream), content) << c.name;
    close_entry(s_, stream, stream_gave_data(*buffer, stream), e, true, "logfile");
    EXPECT_EQ(without_banner_and_help(capture.text()).find("Warning"), std::string::npos) << capture.text();
  }
  struct stat info {};
  // A shell that expanded the names would have run the touch commands in them and left these files
  // in the current directory.
  EXPECT_NE(stat("hacked", &info), 0);
  EXPECT_NE(stat("hacked2", &info), 0);
  ASSERT_EQ(chdir(here), 0);
}

TEST_F(LogfileOpen, ACutShortFileIsAProblemOnlyWhenReadToTheEnd) {
  if (!tool_exists("gzip")) GTEST_SKIP() << "gzip is not installed";
  std::string dir = scratch_dir();
  // The plain command is done in-process, which gives the reason itself;
  // the other runs gzip, whose own words go nowhere here.
  command("UNCOMPRESS", "*-quiet.gz", "gzip -dc 2>/dev/null");
  // Given second, because this pattern matches "cut-quiet.gz" as well and would take it from the
  // rule above.
  command("UNCOMPRESS", "*.gz", "gzip -dc");
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"cut-quiet.gz", ""},
      {"cut.gz", "quorix: ...cont..:   (the file ends in the middle of its compressed data)\n"},
  };
  for (const auto& c : cases) {
    std::string path = dir + "/" + c.name;
    write_compressed(dir, path, sample_log(5000), "gzip -c");
    // The compressed copy must be longer than 20000 bytes, since truncate would lengthen a shorter
    // file with zeros instead of cutting it. The 5000 differing lines see to that.
    ASSERT_EQ(truncate(path.c_str(), 20000), 0);
    // The same file is closed once after reading everything and once with nothing read. Stopping
    // early is normal, so only the first may bring a warning.
    for (bool read_to_end : {true, false}) {
      UnwrappedErrors capture;
      LogfileEntry& e = entry(path);
      std::FILE* stream = open_entry(e, "logfile");
      ASSERT_NE(stream, nullptr);
      auto buffer = std::make_unique<LineBuffer>();
      if (read_to_end) {
        EXPECT_FALSE(read_as_logfile(*buffer, stream).empty());
      }
      close_entry(s_, stream, stream_gave_data(*buffer, stream), e, true, "logfile");
      std::string warning = "quorix: Warning F: Problems uncompressing logfile " + path + "\n" + c.reason;
      std::string text = without_banner_and_help(capture.text());
      std::size_t at = text.find("quorix: Warning F");
      // The comparison starts at the first warning, which leaves out the debug lines about opening
      // the file and the command used.
      EXPECT_EQ(at == std::string::npos ? "" : text.substr(at), read_to_end ? warning : "") << c.name;
    }
  }
}

TEST_F(LogfileOpen, ADecompressorThatCannotRunGivesTheWarningAndTheRunGoesOn) {
  std::string dir = scratch_dir();
  std::string path = write_file(dir + "/access.log.gz", "not really compressed\n");
  command("UNCOMPRESS", "*.gz", "no-such-decompressor-anywhere 2>/dev/null");
  LogfileEntry& e = entry(path);
  std::FILE* stream = open_entry(e, "logfile");
  // The open succeeds even though the command does not exist: the stream is simply empty, and the
  // failure is reported only when the entry is closed.
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(read_all(stream), "");
  close_entry(s_, stream, false, e, true, "logfile");
  EXPECT_NE(errors().find("quorix: Warning F: Problems uncompressing logfile " + path + "\n"), std::string::npos);
}

// A stream that gives one line, then fails, then would give another.
std::FILE* failing_after_a_line() {
  // The four members are read, write, seek and close. The cookie is a counter on the heap that
  // belongs to the stream and is deleted by its close function.
  static const cookie_io_functions_t io = {
      [](void* cookie, char* to, std::size_t n) -> ssize_t {
        // Read 0 gives "one", read 1 fails with EIO and read 2 would give "lost"; from then on the
        // empty piece has length 0, which means end of file.
        int& reads = *static_cast<int*>(cookie);
        const char* pieces[] = {"one\n", nullptr, "lost\n"};
        const char* piece = reads < 3 ? pieces[reads] : "";
        ++reads;
        if (piece == nullptr) {
          errno = EIO;
          return -1;
        }
        std::size_t length = std::min(n, std::strlen(piece));
        std::memcpy(to, piece, length);
        return static_cast<ssize_t>(length);
      },
      nullptr, nullptr, [](void* cookie) { delete static_cast<int*>(cookie); return 0; }};
  return fopencookie(new int(0), "r", io);
}

// A read that fails ends the stream (the lines before it count, nothing is
// read after it) and is said once, in the words of what was read: a file,
// or a decompressor's output. The first read of /proc/self/mem fails with
// EIO at the descriptor.
TEST_F(LogfileOpen, AReadThatFailsEndsTheStreamAndIsSaidOnce) {
  const struct {
    const char* what;
    bool through_decompressor;
    bool descriptor;
    const char* read;
    std::string said;
  } cases[] = {
      {"a file", false, true, "",
       "quorix: Warning F: Failed to read all of logfile NAME: Input/output error\n"},
      {"a stream", false, false, "one\n",
       "quorix: Warning F: Failed to read all of logfile NAME: Input/output error\n"},
      {"a decompressor's output", true, false, "one\n",
       "quorix: Warning F: Problems uncompressing logfile NAME\n"
       "quorix: ...cont..:   (its output could not be read: Input/output error)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogfileEntry& e = entry("NAME");
    // Set by hand, since nothing is decompressed here; the flag alone chooses between the two
    // wordings of the message.
    e.is_pipe = c.through_decompressor;
    std::FILE* stream = c.descriptor ? std::fopen("/proc/self/mem", "rb") : failing_after_a_line();
    ASSERT_NE(stream, nullptr);
    auto buffer = std::make_unique<LineBuffer>();
    std::string text;
    while (buffer_fill(*buffer, stream, buffer->storage, kLineBufferSize) == 0) {
      text.append(buffer->storage, static_cast<std::size_t>(buffer->data_end - buffer->storage));
      buffer->cursor = buffer->storage;
    }
    // The failure has to last: reading on would fetch the "lost" line and return 0.
    EXPECT_EQ(buffer_fill(*buffer, stream, buffer->storage, kLineBufferSize), -1) << "read again after the failure";
    EXPECT_EQ(text, c.read);
    UnwrappedErrors capture;
    say_read_error(take_read_error(*buffer, stream), e, "logfile");
    // Taking the error also uses it up, so the second round has nothing to say and the text holds
    // the message once.
    say_read_error(take_read_error(*buffer, stream), e, "logfile");
    EXPECT_EQ(without_banner_and_help(capture.text()), c.said);
    std::fclose(stream);
  }
}

// ---------------------------------------------------------------- open_logfile

TEST_F(LogfileOpen, ALogfileStartsTheLineReaderAfresh) {
  std::string dir = scratch_dir();
  LogFormat format;
  auto reader = std::make_unique<LogReader>();
  // Stands for what an earlier file might have left: a cursor into other memory and fields of its
  // last line. None of it may reach the new file.
  char stale[] = "left over";
  reader->buffer.cursor = stale;
  reader->fields.year = 2026;
  reader->fields.status = 404;
  reader->fields.bytes = 512;
  LogfileEntry& e = entry(write_file(dir + "/access.log", "line\n"));
  // Without any format the logfile would be passed over, as the next test shows.
  e.formats = &format;
  std::FILE* stream = open_logfile(*reader, e);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(reader->buffer.cursor, nullptr);
  EXPECT_EQ(reader->fields.year, 0);
  EXPECT_EQ(reader->fields.status, 0);
  EXPECT_EQ(reader->fields.bytes, 0);
  std::fclose(stream);
}

TEST_F(LogfileOpen, ALogfileWithNothingToAnalyseIsNotOpened) {
  LogfileEntry& e = entry("/nonexistent/access.log");
  auto reader = std::make_unique<LogReader>();
  EXPECT_EQ(open_logfile(*reader, e), nullptr);
  // The path does not exist, yet the message is not about a failed open: the entry has no formats,
  // and that is noticed before the file is touched.
  EXPECT_EQ(errors(), "F: Ignoring logfile /nonexistent/access.log, which contains no items being analysed\n");
}

// ---------------------------------------------------------------- close_entry

class CloseEntry : public LogfileOpen {
 protected:
  // An entry of the run's lists, already read: its times and the levels of
  // its one format.
  LogfileEntry& listed(LogfileEntry*& list, const std::string& name, DateCode earliest, DateCode latest,
                       const std::vector<int>& levels) {
    LogfileEntry& e = entry(name);
    e.earliest = earliest;
    e.latest = latest;
    e.formats = builder_.make({{kRowFile, '\n'}}, levels);
    // Walks along the links themselves rather than the entries, so an empty list needs no special
    // case and entries stay in the order they were added.
    LogfileEntry** tail = &list;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = &e;
    return e;
  }
  // Closes with no stream, as a test of the statistics alone.
  std::string close(LogfileEntry& e, bool is_logfile) {
    UnwrappedErrors capture;
    close_entry(s_, nullptr, false, e, is_logfile, is_logfile ? "logfile" : "cache file");
    return without_banner_and_help(capture.text());
  }
  FormatBuilder builder_;
};

// One level per item: 2 means the item is used, 1 that it is only read and 0 neither. Two files
// can count something twice only if some item has level 2 in both.
const std::vector<int> kFileUsed = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};

TEST_F(CloseEntry, WritesTheStatisticsOfTheFile) {
  LogfileEntry& log = entry("-");
  // The nonzero counts all differ, so a line that printed the wrong counter would show.
  uint32_t counts[kLineCounters] = {7, 1, 0, 3, 0, 50, 0, 9, 0, 11, 0, 4};
  std::copy(counts, counts + kLineCounters, log.counts);
  log.earliest = 1440;
  // Times are minutes, 1440 to a day, with day 1 being 1 January 1970. Day 20000 is therefore 3
  // October 2024, and 13 * 60 + 5 is 13:05.
  log.latest = 1440 * 20000 + 13 * 60 + 5;
  log.time_offset = 60;
  EXPECT_EQ(close(log, true),
            "F: Closing logfile stdin\n"
            "S: Successful requests: 50\n"
            "S: Redirected requests: 9\n"
            "S: Failed requests: 11\n"
            "S: Requests returning informational status code: 3\n"
            "S: Status code not given: 1\n"
            "S: Unwanted lines: 7\n"
            "S: Corrupt lines: 4\n"
            "S: Times in logfile offset by +60 minutes\n"
            "S: Earliest entry in logfile:  1/Jan/70:0000\n"
            "S: Latest entry in logfile:  3/Oct/24:1305\n");
  LogfileEntry& cache = entry("old.cache");
  cache.counts[kSuccessful] = 2;
  cache.earliest = 1440 * 2;
  cache.latest = 1440 * 3;
  cache.time_offset = -90;
  // A cache file has no lines for unwanted or corrupt input, while the other counts are printed
  // even when they are 0. The earliest time is shown as it was read, before closing moves it.
  EXPECT_EQ(close(cache, false),
            "F: Closing cache file old.cache\n"
            "S: Successful requests: 2\n"
            "S: Redirected requests: 0\n"
            "S: Failed requests: 0\n"
            "S: Requests returning informational status code: 0\n"
            "S: Status code not given: 0\n"
            "S: Times in cache file offset by -90 minutes\n"
            "S: Earliest entry in cache file:  2/Jan/70:0000\n"
            "S: Latest entry in cache file:  3/Jan/70:0000\n");
}

TEST_F(CloseEntry, ALargeShareOfCorruptLinesIsSuspect) {
  const struct {
    uint32_t corrupt;
    uint32_t others;
    bool warned;
  } cases[] = {
      {11, 110, false}, {11, 109, true}, {10, 0, false}, {11, 0, true}, {1000, 9999, true}, {1000, 10000, false},
  };
  for (const auto& c : cases) {
    LogfileEntry& e = entry("access.log");
    e.counts[kCorruptLines] = c.corrupt;
    // Spread over every class that counts as a line read.
    const int classes[] = {kSuccessful, kRedirected, kFailed, kInformational, kNoStatus, kUnwantedLines};
    // Shares the lines out evenly and gives the remainder to the first classes: 109 becomes 19 and
    // five times 18. If one class were left out of the sum, the cases at the limit would change.
    for (int i = 0; i < 6; ++i) e.counts[classes[i]] = c.others / 6 + (i < static_cast<int>(c.others % 6) ? 1 : 0);
    std::string text = close(e, true);
    bool warned =
        text.find("Warning L: Large number of corrupt lines in logfile access.log: try different LOGFORMAT\n") !=
        std::string::npos;
    EXPECT_EQ(warned, c.warned) << c.corrupt << " corrupt, " << c.others << " other lines";
  }
}

TEST_F(CloseEntry, TheCurrentFormatsFollowTheCorruptLinesWarningWhenItShows) {
  // Built first because the other format takes it as its successor in the list.
  LogFormat* second = builder_.make({{kRowFile, '\n'}}, {});
  LogFormat* first = builder_.make({{kRowHost, ' '}, {kRowFile, ' '}, {kRowBytes, 0}, {kRowEndOfLine, '\n'}}, {}, second);
  std::FILE* listing = std::tmpfile();
  print_format_list(listing, first);
  std::rewind(listing);
  std::string formats = read_all(listing);
  std::fclose(listing);
  // The listing is checked against fixed text here, so that using it below as the expected output
  // proves something.
  EXPECT_EQ(formats, "      %S %r %b\\n\n      %r\\n\n");

  char without_l[] = "CDEFMR";
  // With class L switched off, the list of formats must disappear together with the warning it
  // explains.
  for (char* classes : {all_warnings, without_l}) {
    set_owned_string(&g_diag.warning_classes, classes);
    set_owned_string(&g_diag.debug_classes, "");
    LogfileEntry& e = entry("access.log");
    e.formats = first;
    e.counts[kCorruptLines] = 11;
    std::string expected = classes == all_warnings ? "quorix: Warning L: Large number of corrupt lines in logfile "
                                                     "access.log: try different LOGFORMAT\n"
                                                     "    Current logfile format:\n" + formats
                                                   : "";
    EXPECT_EQ(close(e, true), expected) << classes;
  }
}

TEST_F(CloseEntry, AFileWithoutDatedLinesHasNoTimes) {
  const struct {
    int counter;
    // Counts that stand for requests call for a remark that no times were found; a file with only
    // unwanted or corrupt lines gets none.
    bool no_times;
  } cases[] = {
      {kSuccessful, true}, {kRedirected, true}, {kFailed, true}, {kInformational, true}, {kNoStatus, true},
      {kUnwantedLines, false}, {kCorruptLines, false},
  };
  for (const auto& c : cases) {
    LogfileEntry& e = entry("access.log");
    e.counts[c.counter] = 1;
    // An offset is set to show that it is not mentioned when there are no times to shift.
    e.time_offset = 30;
    std::string text = close(e, true);
    EXPECT_EQ(text.find("S: No times in logfile\n") != std::string::npos, c.no_times) << c.counter;
    EXPECT_EQ(text.find("entry in"), std::string::npos) << text;
    EXPECT_EQ(text.find("offset"), std::string::npos) << text;
  }
  // The run's range keeps its starting values, which any real time would replace: the upper limit
  // for the first time seen and 0 for the last.
  EXPECT_EQ(s_.window.first_seen, kNoUpperBound);
  EXPECT_EQ(s_.window.last_seen, 0u);
}

TEST_F(CloseEntry, AddsToTheRunTotalsAndTheRunsTimeRange) {
  LogfileEntry& first = entry("a.log");
  LogfileEntry& second = entry("b.log");
  for (int i = 0; i < kLineCounters; ++i) {
    first.counts[i] = static_cast<uint32_t>(i + 1);
    second.counts[i] = 100;
  }
  first.bytes = 1.5;
  first.bytes7 = 0.5;
  second.bytes = 10;
  first.earliest = 5000;
  first.latest = 6000;
  second.earliest = 4000;
  second.latest = 5500;
  close(first, true);
  close(second, false);
  // i + 1 from the first entry and 100 from the second make i + 101, whether the entry is a
  // logfile or a cache file.
  for (int i = 0; i < kLineCounters; ++i) EXPECT_EQ(s_.run_counts[i], static_cast<uint32_t>(i + 101)) << i;
  EXPECT_EQ(s_.run_bytes, 11.5);
  EXPECT_EQ(s_.run_bytes7, 0.5);
  // The range takes the smallest start and the largest end, which here come from different files.
  EXPECT_EQ(s_.window.first_seen, 4000u);
  EXPECT_EQ(s_.window.last_seen, 6000u);
}

TEST_F(CloseEntry, OverlappingLogfilesThatUseTheSameItemAreReported) {
  const struct {
    const char* what;
    DateCode first_from, first_to, second_from, second_to;
    std::vector<int> first_levels, second_levels;
    bool overlap;
  } cases[] = {
      {"the same minutes", 100, 200, 100, 200, kFileUsed, kFileUsed, true},
      {"a part in common", 100, 200, 150, 250, kFileUsed, kFileUsed, true},
      {"the second inside the first", 100, 200, 120, 130, kFileUsed, kFileUsed, true},
      {"touching at one minute", 100, 200, 200, 300, kFileUsed, kFileUsed, false},
      {"touching the other way", 200, 300, 100, 200, kFileUsed, kFileUsed, false},
      {"no item used by both", 100, 200, 100, 200, {0, 2}, {0, 0, 0, 0, 0, 2}, false},
      {"an item only read by one", 100, 200, 100, 200, {0, 2}, {0, 1, 0, 0, 0, 2}, false},
  };
  for (const auto& c : cases) {
    // The settings last through all cases, so the lists are emptied or the entries of earlier
    // cases would be compared too.
    s_.logfiles = nullptr;
    s_.cachefiles = nullptr;
    LogfileEntry& first = listed(s_.logfiles, "a.log", c.first_from, c.first_to, c.first_levels);
    LogfileEntry& second = listed(s_.logfiles, "b.log", c.second_from, c.second_to, c.second_levels);
    // Closing the first looks only at the entries before it.
    EXPECT_EQ(close(first, true).find("overlap"), std::string::npos) << c.what;
    std::string text = close(second, true);
    bool warned =
        text.find("quorix: Warning L: logfiles a.log and b.log overlap: possible double counting\n") != std::string::npos;
    EXPECT_EQ(warned, c.overlap) << c.what << "\n" << text;
  }
}

TEST_F(CloseEntry, CacheFilesCountAsUsingTheFileFromTheirFifthMinute) {
  const struct {
    const char* what;
    DateCode log_from, log_to;
    bool overlap;
  } cases[] = {
      {"the logfile ends inside the cache file's first slot", 50, 104, false},
      {"the logfile runs past it", 50, 105, true},
      {"the logfile starts inside the cache file", 150, 300, true},
  };
  for (const auto& c : cases) {
    s_.logfiles = nullptr;
    s_.cachefiles = nullptr;
    // The cache file's own format never reads a file; the logfile shares it.
    LogfileEntry& cache = listed(s_.cachefiles, "old.cache", 100, 200, {0, 0, 0, 0, 0, 2});
    LogfileEntry& log = entry("new.log");
    log.formats = cache.formats;
    log.earliest = c.log_from;
    log.latest = c.log_to;
    s_.logfiles = &log;
    LogFormat* shared = cache.formats;
    // The cache file goes first, since its later start and its use of the file item are settled by
    // closing it and are what the logfile is compared with.
    close(cache, false);
    EXPECT_EQ(cache.earliest, 104u) << c.what;
    // The run's range still gets the start from before the move.
    EXPECT_EQ(s_.window.first_seen, 100u) << c.what;
    // The logfile points at this same format, so marking the file item as used for the cache file
    // must not change the shared levels.
    EXPECT_EQ(levels_of(*shared), (std::vector<int>{0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0})) << c.what;
    log.formats = builder_.make({{kRowFile, '\n'}}, kFileUsed);
    std::string text = close(log, true);
    bool warned = text.find("quorix: Warning L: logfiles old.cache and new.log overlap: possible double counting\n") !=
                  std::string::npos;
    EXPECT_EQ(warned, c.overlap) << c.what << "\n" << text;
    // Closing the logfile can lower this to 50, and the next case expects the cache file's 100.
    s_.window.first_seen = kNoUpperBound;
  }
}

TEST_F(CloseEntry, ACacheFileIsComparedWithEarlierCacheFilesOnly) {
  listed(s_.logfiles, "a.log", 100, 200, kFileUsed);
  // Both cache files have formats that use no item. They are still reported as overlapping,
  // because each counts as using the file once it is closed.
  listed(s_.cachefiles, "one.cache", 100, 200, {});
  LogfileEntry& second = listed(s_.cachefiles, "two.cache", 100, 200, {});
  close(*s_.cachefiles, false);
  std::string text = close(second, false);
  EXPECT_EQ(text.find("a.log"), std::string::npos) << text;
  EXPECT_NE(text.find("quorix: Warning L: cache files one.cache and two.cache overlap: possible double counting\n"),
            std::string::npos)
      << text;
}

}  // namespace
